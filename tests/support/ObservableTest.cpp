/*
 * Checks how values and events reach their subscribers and when delivery ends. An Observable
 * passes each assignment to its callbacks and can also notify a Signal of its owner. A callback
 * stays connected as long as the Subscription returned for it lives.
 */
#include "support/Observable.h"

#include <gtest/gtest.h>

#include <vector>

using sorv::Observable;
using sorv::Signal;
using sorv::Subscription;

TEST(Observable, DeliversCurrentValueThenEveryAssignmentEvenUnchanged) {
    Observable<int> value(3);
    std::vector<int> seen;
    auto sub = value.subscribe([&](const int& v) { seen.push_back(v); });
    // Assigning the value already held still counts, hence the second 3 in the expected list.
    value = 3;
    value = 4;
    value = 4;
    EXPECT_EQ(seen, (std::vector<int>{3, 3, 4, 4}));
}

TEST(Observable, DestroyedSubscriptionStopsDelivery) {
    Observable<int> value(0);
    int calls = 0;
    {
        auto sub = value.onAssign([&](const int&) { ++calls; });
        value = 1;
    }
    value = 2;
    EXPECT_EQ(calls, 1);
}

TEST(Observable, NotifiesTheOwningObjectOnEveryAssignment) {
    Signal<> objectChanged;
    Observable<double> a(0, &objectChanged);
    int changes = 0;
    auto sub = objectChanged.connect([&] { ++changes; });
    a = 1;
    a = 1;
    EXPECT_EQ(changes, 2);
}

TEST(Signal, CallbackMayCancelAnotherDuringEmission) {
    Signal<int> signal;
    Subscription second;
    int firstCalls = 0;
    int secondCalls = 0;
    auto first = signal.connect([&](const int&) {
        ++firstCalls;
        // The first callback runs before the second, so this cancels the second within the same
        // notify, before its turn comes.
        second.reset();
    });
    second = signal.connect([&](const int&) { ++secondCalls; });
    signal.notify(1);
    signal.notify(2);
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(secondCalls, 0);
}

TEST(Signal, SubscriptionOutlivingTheSignalIsHarmless) {
    Subscription sub;
    {
        Signal<> signal;
        sub = signal.connect([] {});
    }
    // The signal is already gone here, so the reset has nothing left to disconnect from.
    sub.reset();
    SUCCEED();
}
