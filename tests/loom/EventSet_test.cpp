/*
 * Checks the path of an event from registration through subscription to Raise, and the slots and
 * event arguments it passes through. The fixture registers two events and subscribes A, B and C of
 * one Recorder, in that order, to the command event. Raise calls them from the newest to the
 * oldest, and `handled_` counts those that answered true. The walk ends early only when a
 * subscriber both handles the event and clears `bubbleUp_`.
 */
#include <gtest/gtest.h>

#include <string>

#include "EventArgs.h"
#include "ISlotFunctor.h"
#include "SEventSet.h"

using namespace LOOM;

namespace {

// Records the order of calls; each subscriber's answer and bubble behaviour are set per test.
struct Recorder {
    std::string calls;
    bool answerA = false, answerB = false, answerC = false;
    bool bStopsBubble = false;

    // The comma operator logs the letter first and then returns the answer set by the test.
    bool A(EventArgs*) { return calls += 'A', answerA; }
    bool B(EventArgs* e) {
        calls += 'B';
        if (bStopsBubble) e->bubbleUp_ = FALSE;
        return answerB;
    }
    bool C(EventArgs*) { return calls += 'C', answerC; }
    bool OnCmd(EventCmd*) { return calls += 'K', true; }
};

struct Fixture : ::testing::Test {
    void SetUp() override {
        // Registration comes first, because subscribing to an id the set doesn't know is refused.
        set.RegisterEvent(EventCmd::EventID, L"on_command");
        set.RegisterEvent(EventSetFocus::EventID, L"on_set_focus");
        // The slots are temporaries that end with their statement, but they point at `rec`, which
        // must live as long as events are raised.
        set.SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<Recorder>(&Recorder::A, &rec));
        set.SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<Recorder>(&Recorder::B, &rec));
        set.SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<Recorder>(&Recorder::C, &rec));
    }
    SEventSet set;
    Recorder rec;
};

using EventSetTest = Fixture;

}  // namespace

TEST_F(EventSetTest, SubscribersRunNewestFirstAndAllSeeAnEventThatBubbles) {
    rec.answerA = rec.answerB = rec.answerC = true;
    EventCmd cmd(nullptr);
    set.Raise(&cmd);
    EXPECT_EQ(rec.calls, "CBA");
    EXPECT_EQ(cmd.handled_, 3);
}

// C runs first and declines, B handles the event and clears the flag, and A is never reached: one
// handler counted.
TEST_F(EventSetTest, AHandlingSubscriberThatClearsBubbleUpStopsTheWalk) {
    rec.answerB = true;
    rec.bStopsBubble = true;
    EventCmd cmd(nullptr);
    set.Raise(&cmd);
    EXPECT_EQ(rec.calls, "CB");
    EXPECT_EQ(cmd.handled_, 1);
}

// B clears the flag but answers false, so the walk goes on to A.
TEST_F(EventSetTest, ClearingBubbleUpWithoutHandlingDoesNotStop) {
    rec.bStopsBubble = true;
    EventCmd cmd(nullptr);
    set.Raise(&cmd);
    EXPECT_EQ(rec.calls, "CBA");
    EXPECT_EQ(cmd.handled_, 0);
}

TEST_F(EventSetTest, DuplicatesUnknownIdsAndMuting) {
    // A slot counts as a duplicate when method and object both match, so the same method on
    // `other` is accepted below.
    EXPECT_FALSE(set.SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<Recorder>(&Recorder::A, &rec)));
    EXPECT_FALSE(set.SubscribeEvent(12345, MemberFunctionSlot<Recorder>(&Recorder::A, &rec)));
    Recorder other;
    EXPECT_TRUE(set.SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<Recorder>(&Recorder::A, &other)));
    // Three from the fixture and the one on `other`; the two refused calls added nothing.
    EXPECT_EQ(set.GetEventObject(EventCmd::EventID)->GetSubscriberCount(), 4);

    set.SetMuted(true);
    EventCmd cmd(nullptr);
    set.Raise(&cmd);
    EXPECT_EQ(rec.calls, "");
    EXPECT_EQ(cmd.handled_, 0);
    // An event raised while muted is dropped, not kept for later: `calls` is still empty after
    // unmuting.
    set.SetMuted(false);
    EventSwndSize unregistered(nullptr);
    set.Raise(&unregistered);
    EXPECT_EQ(rec.calls, "");
}

TEST_F(EventSetTest, RegisteringAnIdTwiceKeepsTheFirstName) {
    set.RegisterEvent(EventSetFocus::EventID, L"renamed");
    EXPECT_EQ(set.GetEventCount(), 2);
    EXPECT_STREQ(set.GetEventObject(EventSetFocus::EventID)->GetName(), L"on_set_focus");
}

TEST_F(EventSetTest, ScriptHandlersMatchTheEventNameExactly) {
    EXPECT_TRUE(set.AttachScriptHandler(L"on_command", "run()"));
    // Case matters, and a name that matches no event is refused instead of being stored.
    EXPECT_FALSE(set.AttachScriptHandler(L"ON_COMMAND", "x"));
    EXPECT_STREQ(set.ScriptHandlerOf(L"on_command"), "run()");
    EXPECT_TRUE(set.ScriptHandlerOf(L"On_Command").IsEmpty());
}

TEST(SlotFunctor, KindsAndEquality) {
    Recorder rec;
    MemberFunctionSlot<Recorder> generic(&Recorder::A, &rec);
    MemberFunctionSlot<Recorder, EventCmd> specific(&Recorder::OnCmd, &rec);
    EXPECT_EQ(generic.GetSlotKind(), 1);
    // The kind differs between a generic and a typed slot, and slots of different kinds are not
    // equal.
    EXPECT_EQ(specific.GetSlotKind(), 10002);
    EXPECT_FALSE(generic.Equal(specific));
    EXPECT_TRUE(generic.Equal(MemberFunctionSlot<Recorder>(&Recorder::A, &rec)));
    EXPECT_FALSE(generic.Equal(MemberFunctionSlot<Recorder>(&Recorder::B, &rec)));

    EventCmd cmd(nullptr);
    EventSetFocus focus(nullptr);
    EXPECT_TRUE(specific.Invoke(&cmd));
    // The typed slot checks the event's class before the call and answers false, which Raise would
    // count as not handled.
    EXPECT_FALSE(specific.Invoke(&focus)) << "a typed slot never sees another event class";
    EXPECT_EQ(rec.calls, "K");
    // The caller owns the clone, which equals its source because it carries the same method and
    // object.
    std::unique_ptr<ISlotFunctor> clone(specific.Clone());
    EXPECT_TRUE(clone->Equal(specific));
}

TEST(EventArgs, ClassNamesIdsAndSender) {
    EventCmd cmd(nullptr);
    // The event's own name and its base's name both match, while the C++ class name does not.
    EXPECT_TRUE(cmd.IsClassName(L"on_command"));
    EXPECT_TRUE(cmd.IsClassName(L"eventargs"));
    EXPECT_FALSE(cmd.IsClassName(L"EventCmd"));
    EXPECT_EQ(cmd.GetID(), 10000);
    EXPECT_STREQ(cmd.GetName(), L"on_command");
    EXPECT_EQ(cmd.idFrom_, 0);
    EXPECT_EQ(cmd.nameFrom_, nullptr);
    EXPECT_TRUE(cmd.bubbleUp_);

    // Has a fixed id and name, to show that the arguments take both from their sender; with a null
    // sender they stay 0 and null.
    struct Sender : SObjectImpl<IObject> {
        int GetID() const override { return 7; }
        const wchar_t* GetName() const override { return L"btn_ok"; }
    } sender;
    EventCtxMenu menu(&sender);
    EXPECT_EQ(menu.idFrom_, 7);
    EXPECT_STREQ(menu.nameFrom_, L"btn_ok");
    EXPECT_EQ(menu.sender_, &sender);
    EXPECT_STREQ(menu.GetName(), L"on_conext_menu");
    EXPECT_FALSE(menu.cancel_);

    struct Ids {
        EventArgs* e;
        int id;
    };
    EventSetFocus a(nullptr);
    EventSwndMouseLeave b(nullptr);
    EventSwndUpdateTooltip c(nullptr);
    for (Ids i : {Ids{&a, 8100}, Ids{&b, 9001}, Ids{&c, 8109}}) EXPECT_EQ(i.e->GetID(), i.id);
    EXPECT_TRUE(c.tipText_.IsEmpty());

    auto* heap = new EventSwndSize(nullptr);
    EXPECT_EQ(heap->width_, 0);
    // The heap object is given up through Release(), not delete.
    heap->Release();
}
