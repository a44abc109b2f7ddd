-- wrk script for the server benches: POST /api/words with a new activity every request.
-- The session token comes from the environment (QUILLORA_BENCH_TOKEN); with QUILLORA_BENCH_TOKENS
-- naming a file of tokens, one a line, the requests take them in turn.
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

local counter = 0
local tokens = {}
local tokenFile = os.getenv("QUILLORA_BENCH_TOKENS")
if tokenFile then
  for line in io.lines(tokenFile) do
    tokens[#tokens + 1] = line
  end
else
  tokens[1] = os.getenv("QUILLORA_BENCH_TOKEN")
end
local occurred = os.date("!%Y-%m-%dT%H:%M:%SZ")

function request()
  counter = counter + 1
  local id = string.format("%08X-0000-4000-8000-%012X", tid, counter)
  local body = '{"words":12,"activity":{"id":"' .. id .. '","occurredAt":"' .. occurred ..
    '","platform":"macos","mode":"raw","appVersion":"1.0 (1)","audioMs":2000,"processingMs":300,' ..
    '"outcome":"completed"}}'
  return wrk.format("POST", "/api/words",
    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. tokens[counter % #tokens + 1] },
    body)
end
