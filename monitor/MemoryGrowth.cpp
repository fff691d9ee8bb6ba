/*
 * Keeps a short history of memory footprints per group leader and picks out the groups whose
 * footprint has climbed steadily. updateGrowingMemory runs once per tick: it feeds the footprints
 * to record, asks growing for a verdict only while memory pressure is high enough, and reports a
 * flagged leader once. Recording goes on while pressure is low, or there would be no history to
 * judge when it rises. The GrowthLog functions format, append and trim the text log that owner
 * installations write.
 */
#include "monitor/MemoryGrowth.h"

#include "support/FileWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <string>

namespace sorv {

namespace {

constexpr double resetGap = 300;        // seconds between ticks after which every track starts over
constexpr double sampleSpacing = 59;    // seconds
constexpr double window = 1860;         // seconds of samples kept
constexpr double leastShare = 0.01;     // of physical memory
// The floor is the smaller of this share and the cap below: a machine with 8 GiB needs about 410
// MB of growth, and from 20 GiB upward the 1 GiB cap decides.
constexpr double floorShare = 0.05;     // of physical memory, for the least growth
constexpr double floorCap = 1073741824; // 1 GiB
constexpr double leastSpan = 1440;      // seconds from the first sample to the last
// A sample may fall at most 5 % below the highest one before it: after 1000 MB, 960 MB still
// counts as steady and 940 MB does not.
constexpr double steadiness = 0.95;
constexpr double recentReference = 600; // seconds
constexpr std::size_t mostFlags = 2;
// A window's samples at their closest, and the one added before the oldest leaves.
constexpr auto mostSamples = static_cast<std::size_t>(window / sampleSpacing) + 2;

constexpr qint64 trimAbove = 100'000;
constexpr qint64 trimTo = 50'000;

std::uint64_t megabytes(std::uint64_t bytes) {
    return bytes >> 20;
}

} // namespace

void MemoryGrowthTracker::record(const std::map<pid_t, std::uint64_t>& footprints,
                                 const StartTimeLookup& startTime, const std::set<pid_t>& paused,
                                 double totalMemory, MonoTime now) {
    if (lastTick_ && secondsBetween(*lastTick_, now) > resetGap) {
        tracks_.clear();
    }
    lastTick_ = now;
    // Groups that have ended or are paused go first: the loop below visits only pids still present
    // and skips paused ones, so it would leave their tracks behind.
    std::erase_if(tracks_, [&](const auto& entry) {
        return !footprints.contains(entry.first) || paused.contains(entry.first);
    });

    for (const auto& [pid, footprint] : footprints) {
        if (paused.contains(pid)) {
            continue;
        }
        if (static_cast<double>(footprint) / totalMemory < leastShare) {
            // Falling below the share costs a group its whole history; it has to gather 24 minutes
            // of samples again before it can be flagged.
            tracks_.erase(pid);
            continue;
        }
        // A missing lookup and an unknown start time both count as 0, so a change from 0 to a real
        // time, or back, also clears the samples.
        const std::uint64_t expected = startTime ? startTime(pid).value_or(0) : 0;
        Track& track = tracks_[pid];
        if (track.startTime != expected) {
            // The pid names another process now: its samples say nothing of this one.
            track.startTime = expected;
            track.samples.clear();
        }
        if (!track.samples.empty() && secondsBetween(track.samples.back().date, now) < sampleSpacing) {
            continue;
        }
        if (track.samples.capacity() == 0) {
            // The window never holds more, so the samples never move.
            track.samples.reserve(mostSamples);
        }
        track.samples.push_back({now, footprint});
        // The sample just added has age 0 and survives, so the track is not left empty; one
        // exactly 1860 seconds old also stays.
        std::erase_if(track.samples, [&](const Sample& s) { return secondsBetween(s.date, now) > window; });
    }
}

std::map<pid_t, MemoryGrowthTracker::Growth> MemoryGrowthTracker::growing(double totalMemory) const {
    const double floor = std::min(totalMemory * floorShare, floorCap);
    std::vector<std::pair<pid_t, Growth>> found;
    for (const auto& [pid, track] : tracks_) {
        if (track.samples.empty()) {
            continue;
        }
        const Sample& first = track.samples.front();
        const Sample& last = track.samples.back();
        // This also protects the unsigned subtraction below, which would otherwise wrap round to a
        // huge growth.
        if (last.bytes <= first.bytes) {
            continue;
        }
        const std::uint64_t growth = last.bytes - first.bytes;
        const double span = secondsBetween(first.date, last.date);
        if (span < leastSpan || static_cast<double>(growth) < floor) {
            continue;
        }
        double peak = static_cast<double>(first.bytes);
        bool steady = true;
        for (const Sample& sample : track.samples) {
            const double bytes = static_cast<double>(sample.bytes);
            if (bytes < peak * steadiness) {
                steady = false;
                break;
            }
            peak = std::max(peak, bytes);
        }
        if (!steady) {
            continue;
        }
        // Finds the newest sample at least ten minutes older than the last one. As the span is
        // already at least 24 minutes, the search ends at the first sample at the latest.
        const Sample* reference = &first;
        for (auto it = track.samples.rbegin(); it != track.samples.rend(); ++it) {
            if (secondsBetween(it->date, last.date) >= recentReference) {
                reference = &*it;
                break;
            }
        }
        // A climb that has levelled off is dropped: the recent stretch must add at least a sixth
        // of the floor, about 171 MB when the floor is 1 GiB. The first test keeps the subtraction
        // from wrapping.
        if (last.bytes <= reference->bytes ||
            static_cast<double>(last.bytes - reference->bytes) < floor / 6) {
            continue;
        }
        found.emplace_back(pid, Growth{growth, std::llround(span / 60.0)});
    }
    // Equal growths keep the ascending pid order of the tracks, so the cut below is repeatable.
    // The returned map is ordered by pid again, not by size.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    if (found.size() > mostFlags) {
        found.resize(mostFlags);
    }
    return {found.begin(), found.end()};
}

namespace GrowthLog {

std::string path(const std::string& folder) {
    return folder.empty() ? std::string() : folder + "/growth-flags.log";
}

std::string line(WallTime now, std::string_view name, std::uint64_t growthBytes, std::uint64_t footprintBytes,
                 double pressure) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    const QString stamp = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
    QString field = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (QChar& c : field) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QChar(u' ');
        }
    }
    return stamp.toStdString() + '\t' + field.toStdString() + "\t+" + std::to_string(megabytes(growthBytes)) +
           " MB\tnow " + std::to_string(megabytes(footprintBytes)) + " MB\tRAM used " +
           std::to_string(static_cast<long long>(pressure)) + "%\n";
}

void append(const std::string& path, WallTime now, std::string_view name, std::uint64_t growthBytes,
            std::uint64_t footprintBytes, double pressure) {
    if (path.empty()) {
        return;
    }
    fileWriter::saveAppending(path, line(now, name, growthBytes, footprintBytes, pressure));
}

void trimIfNeeded(const std::string& path) {
    if (path.empty()) {
        return;
    }
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.exists() || info.size() <= trimAbove) {
        return;
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray data = in.readAll();
    in.close();
    if (data.isEmpty()) {
        return;
    }
    QByteArray tail = data.right(trimTo);
    // The cut can fall inside a line, so everything up to the first line feed goes; a tail without
    // one is kept whole.
    const qsizetype lineFeed = tail.indexOf('\n');
    if (lineFeed >= 0) {
        tail = tail.mid(lineFeed + 1);
    }
    fileWriter::save(path, std::string_view(tail.constData(), static_cast<std::size_t>(tail.size())));
}

} // namespace GrowthLog

std::map<pid_t, MemoryGrowthTracker::Growth> updateGrowingMemory(MemoryGrowthTracker& tracker,
                                                                 std::set<pid_t>& reportedGrowth,
                                                                 const GrowthTickInput& input) {
    tracker.record(input.footprints, input.startTime, input.paused, input.totalMemory, input.now);

    std::map<pid_t, MemoryGrowthTracker::Growth> flags;
    // With a limit of 85, growth is judged from 65 % on; with a limit of 50, the lower bound of 40
    // applies instead of 30. Below that the returned map is empty.
    if (input.memoryPressure >= std::max(40.0, input.memoryThreshold - 20.0)) {
        flags = tracker.growing(input.totalMemory);
    }

    // Forgetting leaders that are gone lets a later group with the same pid be reported again.
    std::erase_if(reportedGrowth, [&](pid_t pid) { return !input.footprints.contains(pid); });
    for (const auto& [pid, growth] : flags) {
        if (!reportedGrowth.insert(pid).second) {
            continue;
        }
        input.events.capture("memory_growth_flagged",
                             {{"growth_mb", static_cast<std::int64_t>(megabytes(growth.bytes))}});
        if (input.isOwner && input.isOwner()) {
            const std::string name = input.nameOf ? input.nameOf(pid) : std::string();
            const auto footprint = input.footprints.find(pid);
            GrowthLog::trimIfNeeded(input.logPath);
            GrowthLog::append(input.logPath, input.wallNow, name, growth.bytes,
                              footprint == input.footprints.end() ? 0 : footprint->second,
                              input.memoryPressure);
        }
    }
    return flags;
}

} // namespace sorv
