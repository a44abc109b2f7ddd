// SPDX-License-Identifier: MIT
// Converting a rewritten reply of about 10 KB, the size of a long dictation; the goal is under 1 ms.
#include "markdown/FormattedText.h"

#include <benchmark/benchmark.h>

namespace {

const char section[] = R"(## Follow-up on the "launch" plan

Thanks for the notes -- I went through them with **Maria** and *Tom* this morning, and we agree on most
points. The details are in the [planning doc](https://example.com/docs/plan?a=1&b=2), pages 10--12.

- Move the review to **Thursday**, since the vendor can't make Wednesday
- Keep the budget at 40k; anything above needs sign-off
  - travel is already covered
  - the venue deposit is not
- [ ] send the revised agenda
- [x] book the room

1. Draft the announcement
2. Share it with legal -- they asked for two days
3. Publish on the 14th

| Owner | Task | Due |
|---|---|---|
| Maria | agenda | Mon |
| Tom | budget review | Wed |

> We should not ship without the accessibility pass...

```
deploy --env staging --version 2.4.1
```

Let me know if anything's missing.

)";

QString tenKilobyteReply() {
    QString reply;
    while (reply.size() < 10 * 1024)
        reply += QString::fromUtf8(section);
    return reply;
}

void convertReply(benchmark::State &state) {
    const QString reply = tenKilobyteReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(FormattedText::fromMarkdown(reply));
    state.SetBytesProcessed(state.iterations() * reply.toUtf8().size());
}

} // namespace

BENCHMARK(convertReply)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
