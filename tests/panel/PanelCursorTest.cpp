/*
 * Plays short scripts of show, leave and reset on PanelCursor, then compares the application's
 * override cursor and the recorded owner with what each script should leave. Both are state shared
 * by the whole process, so every script starts from clearOverrides() and the tests clean up at
 * their end. The second test puts a cursor from elsewhere underneath, to see that it survives.
 */
#include "panel/PanelCursor.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <optional>
#include <string>
#include <vector>

namespace sorv {
namespace {

// One call in a script: leave uses only the owner, and reset uses neither field.
struct Step {
    enum class Op { show, leave, reset } op;
    Qt::CursorShape shape = Qt::ArrowCursor; // for show
    std::string owner;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<Qt::CursorShape> current; // the cursor in effect afterwards
    std::optional<std::string> owner;
};

// Qt keeps override cursors on a stack and returns the top one, or null when it is empty; null
// becomes nullopt here.
std::optional<Qt::CursorShape> currentOverride() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? std::optional(cursor->shape()) : std::nullopt;
}

// PanelCursor lets go first. If the loop popped its cursor before that, it would still record an
// owner, and a later leave could pop a cursor of someone else's.
void clearOverrides() {
    PanelCursor::reset();
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

TEST(PanelCursor, KeepsAtMostOneCursorForOneOwner) {
    using Op = Step::Op;
    // In the second script the vertical cursor is popped as the horizontal one is pushed for
    // "bar-cpu"; the leave by "resize-edge" then matches no holder, so the horizontal one stays.
    const Case cases[] = {
        {"show then leave by the owner",
         {{Op::show, Qt::SizeVerCursor, "resize-edge"}, {Op::leave, {}, "resize-edge"}},
         std::nullopt,
         std::nullopt},
        {"a new owner pops the old owner's cursor; the old owner's leave does nothing",
         {{Op::show, Qt::SizeVerCursor, "resize-edge"},
          {Op::show, Qt::SizeHorCursor, "bar-cpu"},
          {Op::leave, {}, "resize-edge"}},
         Qt::SizeHorCursor,
         "bar-cpu"},
        {"the new owner's leave gives the cursor back",
         {{Op::show, Qt::SizeVerCursor, "resize-edge"},
          {Op::show, Qt::SizeHorCursor, "bar-cpu"},
          {Op::leave, {}, "bar-cpu"}},
         std::nullopt,
         std::nullopt},
        {"the same cursor and owner twice pushes once",
         {{Op::show, Qt::SizeVerCursor, "resize-edge"},
          {Op::show, Qt::SizeVerCursor, "resize-edge"},
          {Op::leave, {}, "resize-edge"}},
         std::nullopt,
         std::nullopt},
        {"the same owner with another cursor replaces it",
         {{Op::show, Qt::SizeVerCursor, "bar-cpu"},
          {Op::show, Qt::PointingHandCursor, "bar-cpu"},
          {Op::leave, {}, "bar-cpu"}},
         std::nullopt,
         std::nullopt},
        {"reset pops whoever holds it",
         {{Op::show, Qt::SizeVerCursor, "bar-ram"}, {Op::reset, {}, {}}},
         std::nullopt,
         std::nullopt},
        {"leave and reset with nothing held do nothing",
         {{Op::leave, {}, "resize-edge"}, {Op::reset, {}, {}}},
         std::nullopt,
         std::nullopt},
        {"a leave by a stranger keeps the holder's cursor",
         {{Op::show, Qt::SizeVerCursor, "resize-edge"}, {Op::leave, {}, "bar-cpu"}},
         Qt::SizeVerCursor,
         "resize-edge"},
    };
    for (const Case& c : cases) {
        clearOverrides();
        for (const Step& step : c.steps) {
            switch (step.op) {
            case Op::show:
                PanelCursor::show(QCursor(step.shape), step.owner);
                break;
            case Op::leave:
                PanelCursor::leave(step.owner);
                break;
            case Op::reset:
                PanelCursor::reset();
                break;
            }
        }
        EXPECT_EQ(currentOverride(), c.current) << c.name;
        // The shape alone would not tell who holds the cursor, so the owner is checked too.
        EXPECT_EQ(PanelCursor::owner(), c.owner) << c.name;
        // Whatever is held must be a single push: one reset leaves no cursor of ours behind.
        PanelCursor::reset();
        EXPECT_EQ(currentOverride(), std::nullopt) << c.name;
    }
    clearOverrides();
}

TEST(PanelCursor, NeverPopsACursorItDidNotPush) {
    clearOverrides();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    PanelCursor::show(QCursor(Qt::SizeVerCursor), "resize-edge");
    PanelCursor::leave("resize-edge");
    // The stack held the wait cursor with the vertical one above it; leave takes off only the
    // upper one.
    EXPECT_EQ(currentOverride(), Qt::WaitCursor);
    PanelCursor::reset();
    // Nothing is held by now, so a reset that popped regardless would have removed the wait
    // cursor.
    EXPECT_EQ(currentOverride(), Qt::WaitCursor);
    // The wait cursor is this test's own push, which reset() leaves alone; the loop in
    // clearOverrides() takes it off.
    clearOverrides();
}

} // namespace
} // namespace sorv
