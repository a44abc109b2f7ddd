// SPDX-License-Identifier: MIT
#include "UsageLedger.h"

#include "ConnectionPool.h"
#include "Database.h"

namespace {

// Maps an absent optional to a default-constructed SqlValue, so a missing audioMs or processingMs
// is stored without a number.
SqlValue optionalNumber(const std::optional<std::int64_t> &value) {
    return value ? SqlValue(*value) : SqlValue();
}

// Reads the first column of the first row. No row, or a null cell, gives 0, so an account that has
// never had words counted reports 0 rather than failing.
std::int64_t firstNumber(const SqlResult &result) {
    return result.rows.empty() ? 0 : std::stoll(result.rows[0][0].value_or("0"));
}

} // namespace

UsageLedger::UsageLedger(ConnectionPool &pool)
    : m_pool(pool) {}

// The insert, the conditional counter updates and both reads run in one transaction. The monthly
// figure is read for presentMonth, not for activity.month. For example, a late report with month
// "2026-06" and presentMonth "2026-07" adds its words to June, but the returned monthly is July's
// count.
UsageLedger::Counters UsageLedger::record(const std::string &accountId, const Activity &activity,
                                          std::int64_t words, bool countWords, std::int64_t now,
                                          const std::string &presentMonth) const {
    Counters counters;
    m_pool.transaction([&](Database &db) {
        // The primary key decides which of several simultaneous repeats is the first.
        const bool first =
            db.execute("INSERT INTO activities (account_id, activity_id, words, counted, occurred_at, month, "
                       "platform, "
                       "mode, app_version, audio_ms, processing_ms, outcome, received_at) VALUES ($1, $2, "
                       "$3, $4, $5, "
                       "$6, $7, $8, $9, $10, $11, $12, $13) ON CONFLICT (account_id, activity_id) DO NOTHING",
                       {accountId, activity.id, words, std::int64_t(countWords ? 1 : 0), activity.occurredAt,
                        activity.month, activity.platform, activity.mode, activity.appVersion,
                        optionalNumber(activity.audioMs), optionalNumber(activity.processingMs),
                        activity.outcome, now})
                .affected == 1;
        // A repeated report (affected 0) leaves both counters untouched, so a retried send never
        // counts its words twice. The same holds for a stored activity with countWords false.
        if (first && countWords) {
            // The transaction reads its own additions back below.
            db.execute("INSERT INTO word_totals (account_id, total) VALUES ($1, $2) ON CONFLICT (account_id) "
                       "DO UPDATE SET total = word_totals.total + excluded.total",
                       {accountId, words});
            db.execute("INSERT INTO word_months (account_id, month, words) VALUES ($1, $2, $3) ON CONFLICT "
                       "(account_id, month) DO UPDATE SET words = word_months.words + excluded.words",
                       {accountId, activity.month, words});
        }
        // These reads run even for a repeat, so a duplicate report still gets the current counters
        // back.
        counters.total =
            firstNumber(db.execute("SELECT total FROM word_totals WHERE account_id = $1", {accountId}));
        counters.monthly = firstNumber(db.execute(
            "SELECT words FROM word_months WHERE account_id = $1 AND month = $2", {accountId, presentMonth}));
    });
    return counters;
}
