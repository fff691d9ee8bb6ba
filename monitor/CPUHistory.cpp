/*
 * Keeps a rolling run of per-minute averages for each key and carries it across restarts as JSON.
 * record() adds a batch to the open minute of each track, and Track::advance() closes that minute
 * into the stored values once a later one begins; a value's minute is nowhere stored, but follows
 * from the track's first minute and the value's position. series() lays a track over the window
 * ending now. For the file, snapshot() feeds encode(), and on the way back decode() checks the
 * shape of each entry and accepts() its ranges before the constructor rebuilds the tracks.
 */
#include "monitor/CPUHistory.h"

#include "support/FileWriter.h"
#include "support/JsonNesting.h"
#include "support/SetAside.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace sorv {

namespace {

// NaN equals nothing, itself included, so readers have to test for it with std::isnan.
constexpr float noData = std::numeric_limits<float>::quiet_NaN();

// A track that cannot continue across this many minutes starts over.
constexpr std::int64_t restartGap = CPUHistoryTracker::length + 1;

// Bounds of what a stored track can hold. Anything outside them is damage, and letting it in would
// overflow the minute arithmetic or the narrowing to float at the next record.
constexpr std::int64_t latestMinute = 253'402'300'799 / 60; // 9999-12-31 23:59 UTC
constexpr std::int64_t maxCount = 60'000; // one sample a millisecond, far above any tick rate
constexpr double maxPercent =
    std::numeric_limits<std::int16_t>::max() / 10.0; // the widest a stored minute holds

// Casting a double beyond float's range is undefined, so such averages become an infinity. NaN
// fails both comparisons and passes through the cast.
float narrowed(double value) {
    constexpr double most = std::numeric_limits<float>::max();
    if (value > most) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -most) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

} // namespace

bool CPUHistoryTracker::accepts(const Snapshot::Entry& entry) {
    if (entry.values.size() > CPUHistoryTracker::length) {
        return false;
    }
    if (entry.firstBucket < 0 || entry.firstBucket > latestMinute) {
        return false;
    }
    if (entry.count < 0 || entry.count > maxCount) {
        return false;
    }
    if (!std::isfinite(entry.sum) || entry.sum < 0) {
        return false;
    }
    // A sum without samples would be added to the first sample that came later in that minute.
    if (entry.count == 0) {
        return entry.sum == 0;
    }
    // This bounds the average, not the sum: two samples may add up to 6553.4, which is 3276.7
    // each.
    return entry.sum <= maxPercent * static_cast<double>(entry.count);
}

namespace {

// is_number_integer() is also true for unsigned values, so the unsigned test has to come first;
// otherwise a start time of 2^63 or more would be read as a negative number. A number written with
// a fraction, even 3.0, is refused.
template <class T> std::optional<T> integerIn(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        return std::in_range<T>(n) ? std::optional<T>(static_cast<T>(n)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return std::in_range<T>(n) ? std::optional<T>(static_cast<T>(n)) : std::nullopt;
    }
    return std::nullopt;
}

template <class T> std::optional<T> integerMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : integerIn<T>(*it);
}

// Checks only shape and width. A count of -5 decodes here and is refused later by accepts().
std::optional<CPUHistoryTracker::Snapshot::Entry> decodeEntry(const nlohmann::json& item) {
    if (!item.is_object()) {
        return std::nullopt;
    }
    const auto pid = integerMember<std::int32_t>(item, "pid");
    const auto startTime = integerMember<std::uint64_t>(item, "startTime");
    const auto firstBucket = integerMember<std::int64_t>(item, "firstBucket");
    const auto count = integerMember<std::int64_t>(item, "count");
    const auto sum = item.find("sum");
    const auto values = item.find("values");
    if (!pid || !startTime || !firstBucket || !count || sum == item.end() || !sum->is_number() ||
        values == item.end() || !values->is_array()) {
        return std::nullopt;
    }
    CPUHistoryTracker::Snapshot::Entry entry{*pid, *startTime, *firstBucket, {}, sum->get<double>(), *count};
    entry.values.reserve(values->size());
    for (const auto& value : *values) {
        // One bad value costs the whole entry, since skipping it would move all later values a
        // minute earlier.
        const auto tenths = integerIn<std::int16_t>(value);
        if (!tenths) {
            return std::nullopt;
        }
        entry.values.push_back(*tenths);
    }
    return entry;
}

} // namespace

std::int64_t CPUHistoryTracker::minuteNumber(WallTime moment) {
    // Rounds down instead of towards zero, so one second before 1970 falls in minute -1, not 0.
    return std::chrono::floor<std::chrono::minutes>(moment.time_since_epoch()).count();
}

// Closes the open minute and opens `target`. With firstBucket 100 and two values, minute 102 is
// open; advancing to 105 appends the average of 102, then two NaN for 103 and 104, which leaves
// 105 open.
void CPUHistoryTracker::Track::advance(std::int64_t target) {
    const std::int64_t open = openMinute();
    if (open >= target) {
        return;
    }
    // At a gap of 301 minutes even the average about to be closed would fall out of the 300 kept,
    // leaving only empty minutes. At 300 it would still be the oldest value. This also limits how
    // many NaN are inserted below.
    if (target - open >= restartGap) {
        values.clear();
        firstBucket = target;
        sum = 0;
        count = 0;
        return;
    }
    values.push_back(count > 0 ? narrowed(sum / static_cast<double>(count)) : noData);
    // openMinute() is derived from the number of values, so the push above has already moved it on
    // by one.
    const std::int64_t missing = target - openMinute();
    if (missing > 0) {
        values.insert(values.end(), static_cast<std::size_t>(missing), noData);
    }
    sum = 0;
    count = 0;
    if (values.size() > length) {
        const auto excess = values.size() - length;
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(excess));
        // Must match the number of values erased, or the remaining ones would shift in time.
        firstBucket += static_cast<std::int64_t>(excess);
    }
}

CPUHistoryTracker::CPUHistoryTracker(const Snapshot& snapshot) {
    for (const auto& entry : snapshot.entries) {
        if (!accepts(entry)) {
            continue;
        }
        Track track{entry.startTime, entry.firstBucket, {}, entry.sum, entry.count};
        // One more than is kept, because advance() appends the closed minute before it trims.
        track.values.reserve(length + 1);
        for (const std::int16_t tenths : entry.values) {
            // Any negative value is read as no data, not just -1; 125 becomes 12.5 percent.
            track.values.push_back(tenths < 0 ? noData : static_cast<float>(tenths) / 10.0f);
        }
        // If two entries share a pid, the later one replaces the earlier.
        tracks_[entry.pid] = std::move(track);
    }
}

// Walks the sorted batch and the pid-ordered map side by side. With tracks 3, 5 and 9 and samples
// for 5 and 7, track 3 is erased, 5 is updated, 7 is inserted before 9, and 9 goes in the final
// erase.
void CPUHistoryTracker::record(std::span<const Sample> samples, const StartTimeLookup& startTime,
                               WallTime now) {
    // Without this return an empty batch would reach the final erase and lose every track.
    if (samples.empty()) {
        return;
    }
    const std::int64_t minute = minuteNumber(now);
    // In pid order the batch meets the tracks in one pass, which matters with thousands of processes;
    // the monitor hands it in that order already.
    const auto byPID = [](const Sample& a, const Sample& b) { return a.pid < b.pid; };
    // Declared outside the block because `samples` is only a view and may point into it for the
    // rest of the method.
    std::vector<Sample> sorted;
    if (!std::is_sorted(samples.begin(), samples.end(), byPID)) {
        sorted.assign(samples.begin(), samples.end());
        std::stable_sort(sorted.begin(), sorted.end(), byPID);
        samples = sorted;
    }
    const auto freshTrack = [minute](std::uint64_t startTime) {
        Track fresh{startTime, minute, {}, 0, 0};
        fresh.values.reserve(length + 1);
        return fresh;
    };
    auto it = tracks_.begin();
    for (const Sample& sample : samples) {
        while (it != tracks_.end() && it->first < sample.pid) {
            it = tracks_.erase(it);
        }
        // No lookup, or one that finds nothing, gives start time 0, the value series() also
        // assumes when it gets none.
        const std::uint64_t expected = startTime ? startTime(sample.pid).value_or(0) : 0;
        if (it == tracks_.end() || it->first != sample.pid) {
            // A pid listed twice finds its track here again.
            it = tracks_.emplace_hint(it, sample.pid, freshTrack(expected));
        } else if (it->second.startTime != expected || it->second.openMinute() > minute) {
            // Either the pid now stands for another process instance, or the clock went back
            // behind minutes already closed. The old values cannot be continued, so the track
            // starts over at this minute.
            it->second = freshTrack(expected);
        }
        Track& track = it->second;
        track.advance(minute);
        // Each sample weighs the same, and a pid listed twice counts as two: 10 and 30 average to
        // 20.
        track.sum += sample.percent;
        track.count += 1;
        ++it;
    }
    tracks_.erase(it, tracks_.end());
}

std::optional<CPUHistoryTracker::Series>
CPUHistoryTracker::series(pid_t key, std::optional<std::uint64_t> startTime, WallTime now) const {
    const auto it = tracks_.find(key);
    if (it == tracks_.end() || it->second.startTime != startTime.value_or(0)) {
        return std::nullopt;
    }
    const Track& track = it->second;
    const std::int64_t open = track.openMinute();
    // The window includes the current minute: at minute 1000 it runs from 701 to 1000.
    const std::int64_t first = minuteNumber(now) - static_cast<std::int64_t>(length) + 1;
    Series out{};
    for (std::size_t i = 0; i < length; ++i) {
        const std::int64_t minute = first + static_cast<std::int64_t>(i);
        // Slots outside the track stay empty, and the index into its values below stays in range.
        if (minute < track.firstBucket || minute > open) {
            continue;
        }
        // The open minute has no stored value yet, so its average comes from the running sum. When
        // no batch has arrived for a while, it lies before the last slot.
        if (minute == open) {
            if (track.count > 0) {
                out[i] = track.sum / static_cast<double>(track.count);
            }
            continue;
        }
        const float value = track.values[static_cast<std::size_t>(minute - track.firstBucket)];
        if (!std::isnan(value)) {
            out[i] = static_cast<double>(value);
        }
    }
    return out;
}

CPUHistoryTracker::Snapshot CPUHistoryTracker::snapshot(double minPeak) const {
    Snapshot snapshot;
    for (const auto& [key, track] : tracks_) {
        double peak = 0;
        for (const float value : track.values) {
            if (!std::isnan(value)) {
                peak = std::max(peak, static_cast<double>(value));
            }
        }
        // The open minute counts too, so a track that has not closed a minute yet can still reach
        // `minPeak`.
        if (track.count > 0) {
            peak = std::max(peak, track.sum / static_cast<double>(track.count));
        }
        if (peak < minPeak) {
            continue;
        }
        Snapshot::Entry entry{key, track.startTime, track.firstBucket, {}, track.sum, track.count};
        entry.values.reserve(track.values.size());
        for (const float value : track.values) {
            if (std::isnan(value)) {
                entry.values.push_back(-1);
            } else {
                // Closed minutes are stored as at most 100.0 percent, even where the live track
                // holds more; 12.34 becomes 123. The lower bound keeps a negative average from
                // being taken for the -1 mark.
                const double tenths = std::clamp(static_cast<double>(value) * 10.0, 0.0, 1000.0);
                entry.values.push_back(static_cast<std::int16_t>(std::lround(tenths)));
            }
        }
        snapshot.entries.push_back(std::move(entry));
    }
    return snapshot;
}

namespace CPUHistoryStore {

std::string path(const std::string& folder, std::string_view name) {
    if (folder.empty()) {
        return {};
    }
    QDir().mkpath(QString::fromStdString(folder));
    return folder + "/" + std::string(name) + ".json";
}

namespace {

// A history nests four levels deep (document, entries, entry, values).
constexpr int maxNesting = 16;

} // namespace

std::optional<CPUHistoryTracker::Snapshot> decode(std::string_view json, std::size_t* leftOut) {
    if (!jsonNestsWithin(json, maxNesting)) {
        return std::nullopt;
    }
    // The last argument turns exceptions off, so broken text comes back as a discarded value.
    const auto document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    const auto entries = document.find("entries");
    if (entries == document.end() || !entries->is_array()) {
        return std::nullopt;
    }
    CPUHistoryTracker::Snapshot snapshot;
    for (const auto& item : *entries) {
        if (auto entry = decodeEntry(item)) {
            snapshot.entries.push_back(std::move(*entry));
        } else if (leftOut) {
            ++*leftOut;
        }
    }
    return snapshot;
}

// The same text as one document dumped whole, built one entry at a time, so that a long history is
// never held as a document besides its text.
std::optional<std::string> encode(const CPUHistoryTracker::Snapshot& snapshot, std::int64_t maxBytes) {
    const std::string_view head = R"({"entries":[)";
    const std::string_view tail = "]}";
    std::vector<std::string> objects;
    objects.reserve(snapshot.entries.size());
    // Keeps the exact length of the final text: the frame takes 14 bytes, so objects of 100 and
    // 120 bytes make 14 + 100 + 120 and one comma, 235.
    std::int64_t total = static_cast<std::int64_t>(head.size() + tail.size());
    for (const auto& entry : snapshot.entries) {
        // The JSON library writes a number that is not finite as null, and decode() would then
        // leave the entry out.
        if (!std::isfinite(entry.sum)) {
            return std::nullopt;
        }
        nlohmann::ordered_json object;
        object["pid"] = entry.pid;
        object["startTime"] = entry.startTime;
        object["firstBucket"] = entry.firstBucket;
        object["values"] = entry.values;
        object["sum"] = entry.sum;
        object["count"] = entry.count;
        objects.push_back(object.dump());
        total += static_cast<std::int64_t>(objects.back().size()) + (objects.size() > 1 ? 1 : 0);
    }
    // Entries are marked, not removed, so those kept stay in the snapshot's order.
    std::vector<bool> left(objects.size(), false);
    if (total > maxBytes) {
        std::vector<std::size_t> oldestFirst(objects.size());
        for (std::size_t i = 0; i < oldestFirst.size(); ++i) {
            oldestFirst[i] = i;
        }
        std::sort(oldestFirst.begin(), oldestFirst.end(), [&](std::size_t a, std::size_t b) {
            const auto& x = snapshot.entries[a];
            const auto& y = snapshot.entries[b];
            return std::tie(x.firstBucket, x.pid) < std::tie(y.firstBucket, y.pid);
        });
        // Stops as soon as the text fits: at 235 bytes and a limit of 200, dropping the older
        // object of 100 leaves 134. If every entry goes, the empty frame is still returned,
        // whatever the limit.
        for (std::size_t i = 0; i < oldestFirst.size() && total > maxBytes; ++i) {
            left[oldestFirst[i]] = true;
            // Each entry but the last of those kept brings one comma.
            total -=
                static_cast<std::int64_t>(objects[oldestFirst[i]].size()) + (i + 1 < objects.size() ? 1 : 0);
        }
    }
    std::string text(head);
    text.reserve(static_cast<std::size_t>(std::max<std::int64_t>(total, 0)));
    bool first = true;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (left[i]) {
            continue;
        }
        if (!first) {
            text += ',';
        }
        first = false;
        text += objects[i];
    }
    text += tail;
    return text;
}

CPUHistoryTracker load(const std::string& folder, std::string_view name) {
    const std::string file = path(folder, name);
    if (file.empty()) {
        return {};
    }
    QFile in(QString::fromStdString(file));
    if (!in.exists()) {
        return {};
    }
    if (!in.open(QIODevice::ReadOnly)) {
        setAside::file(file, "it cannot be read");
        return {};
    }
    // Tested before readAll(), so an oversized file is not loaded into memory.
    if (in.size() > maxFileBytes) {
        setAside::file(file, "it is larger than " + std::to_string(maxFileBytes >> 20) + " MB");
        return {};
    }
    const QByteArray data = in.readAll();
    in.close();
    std::size_t leftOut = 0;
    const auto snapshot =
        decode(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), &leftOut);
    if (!snapshot) {
        setAside::file(file, "it is no history");
        return {};
    }
    // decode() has counted the malformed entries; this adds the well-formed ones that the
    // constructor will drop by the same test.
    leftOut +=
        static_cast<std::size_t>(std::count_if(snapshot->entries.begin(), snapshot->entries.end(),
                                               [](const auto& e) { return !CPUHistoryTracker::accepts(e); }));
    if (leftOut > 0) {
        // The entries that could be used are kept, and written back at the next save.
        setAside::file(file, std::to_string(leftOut) + " of its entries are damaged");
    }
    return CPUHistoryTracker(*snapshot);
}

bool save(const CPUHistoryTracker& tracker, const std::string& folder, std::string_view name) {
    const std::string file = path(folder, name);
    if (file.empty()) {
        return false;
    }
    const auto text = encode(tracker.snapshot(0.5));
    if (!text) {
        return false;
    }
    return fileWriter::save(file, *text);
}

} // namespace CPUHistoryStore

void recordSystemHistory(CPUHistoryTracker& systemHistory, double rawBusyPercent, double memoryPressure,
                         WallTime now) {
    const CPUHistoryTracker::Sample samples[] = {
        {CPUHistoryTracker::systemKey(LoadMetric::cpu), rawBusyPercent},
        {CPUHistoryTracker::systemKey(LoadMetric::memory), memoryPressure},
    };
    // Both metrics have to go in one batch, since record() drops tracks a batch lacks. Without a
    // lookup their start time is 0, so series() finds them when asked without one.
    systemHistory.record(samples, nullptr, now);
}

bool saveHistoriesIfDue(const CPUHistoryTracker& cpuHistory, const CPUHistoryTracker& systemHistory,
                        const std::string& folder, MonoTime& lastSave, MonoTime now) {
    if (secondsBetween(lastSave, now) < 60.0) {
        return false;
    }
    // Moved before the writes, so a failed save is tried again a minute later and not at the next
    // call.
    lastSave = now;
    CPUHistoryStore::save(cpuHistory, folder, CPUHistoryStore::cpuHistoryName);
    CPUHistoryStore::save(systemHistory, folder, CPUHistoryStore::systemHistoryName);
    return true;
}

} // namespace sorv
