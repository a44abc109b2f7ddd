-- wrk script for bench/server-load.sh: POST /api/words with a new activity every request.
-- The session token comes from the environment (QUILLORA_BENCH_TOKEN).
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end

local counter = 0
local token = os.getenv("QUILLORA_BENCH_TOKEN")
local occurred = os.date("!%Y-%m-%dT%H:%M:%SZ")

function request()
  counter = counter + 1
  local id = string.format("%08X-0000-4000-8000-%012X", tid, counter)
  local body = '{"words":12,"activity":{"id":"' .. id .. '","occurredAt":"' .. occurred ..
    '","platform":"macos","mode":"raw","appVersion":"1.0 (1)","audioMs":2000,"processingMs":300,' ..
    '"outcome":"completed"}}'
  return wrk.format("POST", "/api/words",
    { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. token }, body)
end
