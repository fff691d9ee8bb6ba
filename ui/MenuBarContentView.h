#pragma once

#include "monitor/ProcessMonitor.h"
#include "panel/PopoverState.h"
#include "support/AnalyticsProperties.h"
#include "ui/band/ThresholdBand.h"
#include "ui/kit/AnimatedValue.h"
#include "ui/list/ProcessListView.h"
#include "ui/list/ProcessRowSource.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace sorv {

class SearchRowView;
class ThinScrollView;

// The panel card's content, one column 330 points wide: the threshold band, the search row while it is
// revealed, and the process list in its scroll area, whose height follows the listed rows (auto height) or
// what the user's card height leaves (user height). Control+F and a pull past the list's top reveal the
// search row. Keeps the rows' button-column width under "sorv.buttonsWidth" for the threshold bars.
class MenuBarContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 330;
    static constexpr int padding = 10;
    static constexpr const char* buttonsWidthKey = "sorv.buttonsWidth";
    static constexpr int searchRowHeight = 20;
    static constexpr int searchRowHorizontalPadding = 16;
    static constexpr int searchRowVerticalPadding = 7;

    struct Environment {
        // The list's clock, scheduler, application activation and panel.
        ProcessListView::Environment list;
        // Reports a user-interface action; empty: Analytics::ui.
        std::function<void(const std::string& element, const AnalyticsProperties& properties)> reportUi;
        // Where "sorv.buttonsWidth" is kept; none: it lives only as long as the view.
        std::shared_ptr<platform::UserDefaults> defaults;
        // The list's rows; none: the monitor's.
        ProcessRowSource* rows = nullptr;
        // The threshold band's; what it leaves empty comes from the fields above (its flashes on the list's
        // scheduler, its history read at the list's clock).
        ThresholdBand::Environment band;
    };

    MenuBarContentView(ProcessMonitor& monitor, PopoverState& state, Environment environment,
                       QWidget* parent = nullptr);
    ~MenuBarContentView() override;

    QSize sizeHint() const override;

    // The list area's height for the current row count, user height and search row.
    double autoHeight() const;
    double listHeight() const;
    // The list area's height as it stands, while the spring runs too.
    double shownListHeight() const { return shownListHeight_; }
    std::int64_t displayedRowCount() const { return displayedRowCount_; }
    double bandHeight() const { return bandHeight_; }
    double buttonsWidth() const { return buttonsWidth_; }

    // The scroll view's overscroll reading: negative while the list is pulled down past its top.
    void revealSearchIfPulled(double y);
    void revealSearchFromKeyboard();

    ProcessListView* list() const { return list_; }
    ThinScrollView* scrollView() const { return scrollView_; }
    SearchRowView* searchRow() const { return searchRow_; }
    // How far the search row has come in: 0 hidden, 1 in place.
    double searchRevealProgress() const { return searchReveal_.value(); }
    double searchRevealTarget() const { return searchReveal_.target(); }
    ThresholdBand* band() const { return band_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rowCountReported(qint64 count);
    void buttonsWidthReported(double width);
    void listHeightMayChange();
    void layoutSections();
    void searchRevealedChanged(bool revealed);
    // The band's divider and, while the search row takes room, the divider under it.
    std::pair<int, int> dividerRows() const;
    void report(const std::string& element, const AnalyticsProperties& properties);

    ProcessMonitor& monitor_;
    PopoverState& state_;
    Environment env_;
    std::unique_ptr<MonitorRowSource> monitorRows_;
    ThresholdBand* band_ = nullptr;
    // The search row's place below the band: it clips the row while the row moves in from its top edge.
    QWidget* searchSlot_ = nullptr;
    QGraphicsOpacityEffect* searchFade_ = nullptr;
    SearchRowView* searchRow_ = nullptr;
    std::pair<int, int> paintedDividers_{-1, -1};
    ProcessListView* list_ = nullptr;
    ThinScrollView* scrollView_ = nullptr;
    QVariantAnimation* heightAnimation_;
    AnimatedValue searchReveal_;
    bool revealAnimates_ = false;
    std::int64_t displayedRowCount_ = 0;
    double buttonsWidth_ = 0;
    double bandHeight_ = 0;
    double shownListHeight_ = 0;
    Subscription userHeightSubscription_;
    Subscription revealedSubscription_;
};

} // namespace sorv
