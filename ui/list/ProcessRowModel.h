#pragma once

#include "monitor/LoadZone.h"
#include "ui/list/ProcessRowState.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sorv {

// Decided from the row's record in this order.
enum class RowKind { temperature, memory, cpu };

// The row callback a click ends in.
enum class RowAction { open, save, togglePause, restart, kill, toggleHistory };

struct StatusLine {
    enum class Tone { red, orange };
    QString text;
    Tone tone;
};

// What one row button shows and does in the row's present state.
struct RowButtonFace {
    QString text;
    RowAction action;
    bool enabled;
    // A hidden button keeps its place and size but draws nothing, takes no clicks and is not announced.
    bool visible;
    bool destructive;
    QString accessibleName;

    bool operator==(const RowButtonFace&) const = default;
};

// Every text, figure and decision of a row, from its state and the load column's hover. The row widget
// only lays these out and paints them.
class ProcessRowModel {
public:
    explicit ProcessRowModel(const ProcessRowState& state, bool hoveringLoad = false);

    static RowKind kindOf(const ProcessLoad& process);
    RowKind kind() const { return kindOf(state_.process); }

    // The first letter or number of the name, as a whole character, in upper case; "?" without one.
    static QString monogram(const QString& name);
    static QString growthLabel(std::uint64_t bytes);
    // Why a row did not pause when asked to: in the status line, which has room for a few words, and in
    // full to assistive technology.
    static QString pauseRefusedText();
    static QString pauseRefusedDescription();
    QString figure(LoadMetric metric) const;
    std::optional<StatusLine> statusLine() const;

    // Which of the two figures shows, and each one's opacity (both 0 while the history shows).
    LoadMetric shownMetric() const;
    double figureOpacity(LoadMetric metric) const;
    // The row as one element to assistive technology: the application's name, with its state line as
    // the description (empty without one; a refused pause in full).
    QString rowAccessibleName() const { return name(); }
    QString rowAccessibleDescription() const;
    QString loadAccessibleName() const;
    QString loadAccessibleHint() const;

    double iconOpacity() const { return state_.isPaused ? 0.4 : 1.0; }
    bool showsChipTile() const { return kind() == RowKind::temperature; }

    // The button column, kill button first; on the temperature row a temperature bar lies in its place.
    RowButtonFace killButton() const;
    RowButtonFace pauseButton() const;
    QString leftLabel() const;
    bool showsButtons() const { return kind() != RowKind::temperature; }
    // Laid out but never drawn, so a button keeps its width while its text changes.
    static QStringList killReferenceWords();
    static QStringList pauseReferenceWords();

private:
    QString name() const { return QString::fromStdString(state_.process.displayName); }

    const ProcessRowState& state_;
    bool hoveringLoad_;
};

} // namespace sorv
