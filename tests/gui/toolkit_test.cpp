// Broadcaster and Listener bookkeeping, and the container's drawing order,
// hit tests and pointer routing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/container_view.h"
#include "gui/geometry.h"
#include "tests/gui/recording_listener.h"

namespace sonivex {
namespace {

using testing::RecordingListener;

// Fixes the rules for messages, drawing and pointer input in the view toolkit. Broadcasters and
// listeners hold links to each other, kept in the order of registration and cut on both sides when
// either one is destroyed. The drawing and routing tests give a root LoggingView children that
// write their calls into one shared log, so order and target are checked together. A press picks a
// child, moves and the release go to that same child, and the release lets go of it. Tests do not
// delete the children they make: a child joins its parent on construction and is destroyed with
// it.
TEST(FourCC, MostSignificantByteFirst) {
    EXPECT_EQ(fourCC("SlBs"), 0x536C4273);
    EXPECT_EQ(fourCC("PN00"), 0x504E3030);
    EXPECT_EQ(fourCC("Bded"), 0x42646564);
    EXPECT_EQ(kDestroyedMessage, RecordingListener::fourCCBded());
}

class PlainBroadcaster : public Broadcaster {};

TEST(Broadcaster, AddListenerIgnoresDuplicatesAndLinksBothWays) {
    // The listeners are declared before the broadcaster and so outlive it, which matters because
    // its destructor still sends them a message.
    RecordingListener a, b;
    PlainBroadcaster x;
    x.addListener(&a);
    x.addListener(&b);
    // The second registration must neither add an entry nor move a to the end, so the order stays
    // a, b.
    x.addListener(&a);
    ASSERT_EQ(x.listeners(), (std::vector<Listener*>{&a, &b}));
    EXPECT_EQ(a.broadcasters(), (std::vector<Broadcaster*>{&x}));
    EXPECT_EQ(b.broadcasters(), (std::vector<Broadcaster*>{&x}));
}

TEST(Broadcaster, BroadcastReachesListenersInOrder) {
    struct Ordered : Listener {
        Ordered(std::vector<int>& log, int id) : log(log), id(id) {}
        void onMessage(std::int32_t, void*) override { log.push_back(id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    Ordered first(log, 1), second(log, 2), third(log, 3);
    PlainBroadcaster x;
    // Registered as 2, 1, 3, so delivery by id or by order of creation would give a different log.
    x.addListener(&second);
    x.addListener(&first);
    x.addListener(&third);
    float value = 0.25f;
    x.broadcast(fourCC("SlBs"), &value);
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3}));
}

TEST(Broadcaster, RemoveListenerUnlinksBothSides) {
    RecordingListener a, b;
    PlainBroadcaster x, y;
    x.addListener(&a);
    x.addListener(&b);
    y.addListener(&a);
    x.removeListener(&a);
    EXPECT_EQ(x.listeners(), (std::vector<Listener*>{&b}));
    // Only the link to x is cut; a stays registered with y.
    EXPECT_EQ(a.broadcasters(), (std::vector<Broadcaster*>{&y}));
    float value = 1.0f;
    x.broadcast(7, &value);
    EXPECT_TRUE(a.heard.empty());
    EXPECT_EQ(b.heard.size(), 1u);
}

TEST(Broadcaster, DestructionSendsBdedWithItselfThenUnlinks) {
    RecordingListener a;
    auto* x = new PlainBroadcaster;
    x->addListener(&a);
    // The address is kept as a Broadcaster pointer for the comparison below, where it is compared
    // but never followed, as the object is gone by then.
    Broadcaster* address = x;
    delete x;
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0].message, kDestroyedMessage);
    EXPECT_EQ(a.heard[0].parameter, address);
    // A link left behind would make the listener's own destructor unregister from a deleted
    // object.
    EXPECT_TRUE(a.broadcasters().empty());
}

TEST(Listener, DestructionUnregistersFromEveryBroadcaster) {
    PlainBroadcaster x, y;
    {
        // The inner scope destroys the listener while both broadcasters live on.
        RecordingListener a;
        x.addListener(&a);
        y.addListener(&a);
    }
    EXPECT_TRUE(x.listeners().empty());
    EXPECT_TRUE(y.listeners().empty());
    float value = 0.0f;
    x.broadcast(1, &value);  // must not reach the dead listener
}

// A child that logs every call it receives and answers as told.
class LoggingView : public ContainerView {
public:
    LoggingView(const std::string& name, const ViewRect& frame, ContainerView* parent,
                std::vector<std::string>& log, bool answer = true)
        : ContainerView(fourCC("TEST"), frame, frame, parent), name_(name), log_(log), answer_(answer) {}
    void draw() override { log_.push_back(name_ + ".draw"); }
    bool mouseDown(const Point& p) override { return record("down", p); }
    bool mouseDrag(const Point& p) override { return record("drag", p); }
    bool mouseUp(const Point& p) override { return record("up", p); }

private:
    // Logs the call with its coordinates cut to whole numbers, such as "a.down(10,10)", and
    // returns the fixed answer, so a test can see whether routing depends on it.
    bool record(const char* what, const Point& p) {
        log_.push_back(name_ + "." + what + "(" + std::to_string(static_cast<int>(p.x)) + "," +
                       std::to_string(static_cast<int>(p.y)) + ")");
        return answer_;
    }
    std::string name_;
    // Held by reference, so the log has to be declared before the root that owns the views.
    std::vector<std::string>& log_;
    bool answer_;
};

const ViewRect kRoot{0, 0, 155, 299};

TEST(ContainerView, DerivesIntegerGeometryFromTheFrame) {
    // The frame is top 22, left 141, bottom 102, right 153 with both edges counted: 153 - 141 + 1
    // = 13 wide and 102 - 22 + 1 = 81 high. The second rectangle is only 7 high, so the height
    // shows which one is used.
    ContainerView v(fourCC("PN00"), {22.0f, 141.0f, 102.0f, 153.0f}, {0, 301, 6, 313}, nullptr);
    EXPECT_EQ(v.left(), 141);
    EXPECT_EQ(v.top(), 22);
    EXPECT_EQ(v.width(), 13);
    EXPECT_EQ(v.height(), 81);
    EXPECT_EQ(v.tag(), fourCC("PN00"));
    EXPECT_EQ(v.parent(), nullptr);
    EXPECT_EQ(v.skin(), nullptr);
}

TEST(ContainerView, EdgesAreInside) {
    ContainerView v(1, {10, 20, 30, 40}, {10, 20, 30, 40}, nullptr);
    struct Row {
        float x, y;
        bool inside, insideX, insideY;
    };
    // The frame covers x 20 to 40 and y 10 to 30. A point such as (19.9, 20) fails on x alone, so
    // containsY still accepts it.
    const Row rows[] = {
        {20, 10, true, true, true},     {40, 30, true, true, true},   {20, 30, true, true, true},
        {40, 10, true, true, true},     {19.9f, 20, false, false, true}, {40.1f, 20, false, false, true},
        {30, 9.9f, false, true, false}, {30, 30.1f, false, true, false}, {0, 0, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y);
        EXPECT_EQ(v.contains({r.x, r.y}), r.inside);
        EXPECT_EQ(v.containsX({r.x, r.y}), r.insideX);
        EXPECT_EQ(v.containsY({r.x, r.y}), r.insideY);
    }
}

TEST(ContainerView, ChildrenJoinTheirParentOnceInOrder) {
    std::vector<std::string> log;
    ContainerView root(fourCC("PN00"), kRoot, kRoot, nullptr);
    auto* a = new LoggingView("a", {0, 0, 9, 9}, &root, log);
    auto* b = new LoggingView("b", {0, 20, 9, 29}, &root, log);
    // The constructor has already added a to the root; adding it again must not make it draw
    // twice.
    root.addChild(a);
    EXPECT_EQ(root.children(), (std::vector<View*>{a, b}));
    EXPECT_EQ(a->parent(), &root);
    root.draw();
    EXPECT_EQ(log, (std::vector<std::string>{"a.draw", "b.draw"}));
}

TEST(ContainerView, PressGoesToTheFirstChildUnderThePointerAndMovesFollowIt) {
    std::vector<std::string> log;
    ContainerView root(fourCC("PN00"), kRoot, kRoot, nullptr);
    auto* a = new LoggingView("a", {0, 0, 50, 50}, &root, log);
    new LoggingView("b", {0, 0, 50, 50}, &root, log);  // overlaps a: a was first
    // This child covers (110, 110), where the release happens, so a release sent by position and
    // not by tracking would show up in the log as c's.
    new LoggingView("c", {100, 100, 120, 120}, &root, log);

    EXPECT_TRUE(root.dispatchMouseDown({10, 10}));
    EXPECT_EQ(root.trackedChild(), a);
    EXPECT_TRUE(root.dispatchMouseMove({200, 110}));  // outside a: still a's
    EXPECT_TRUE(root.dispatchMouseUp({110, 110}));
    EXPECT_EQ(root.trackedChild(), nullptr);
    EXPECT_FALSE(root.dispatchMouseMove({10, 10}));  // no press under way: nowhere
    EXPECT_EQ(log, (std::vector<std::string>{"a.down(10,10)", "a.drag(200,110)", "a.up(110,110)"}));
}

TEST(ContainerView, PressOutsideEveryChildGoesNowhere) {
    std::vector<std::string> log;
    ContainerView root(fourCC("PN00"), kRoot, kRoot, nullptr);
    new LoggingView("a", {0, 0, 50, 50}, &root, log);
    // The right edge 50 still belongs to the child, so 51 is the first whole column outside.
    EXPECT_FALSE(root.dispatchMouseDown({51, 10}));
    // These points are inside the child, but the press missed it: a move or release never picks a
    // child itself.
    EXPECT_FALSE(root.dispatchMouseMove({10, 10}));
    EXPECT_FALSE(root.dispatchMouseUp({10, 10}));
    EXPECT_TRUE(log.empty());
}

TEST(ContainerView, ReleaseEndsTrackingWhateverTheChildAnswers) {
    std::vector<std::string> log;
    ContainerView root(fourCC("PN00"), kRoot, kRoot, nullptr);
    new LoggingView("a", {0, 0, 50, 50}, &root, log, /*answer=*/false);
    // The child turns the press down, yet the release below still reaches it, so tracking starts
    // with the hit and not with the answer.
    EXPECT_FALSE(root.dispatchMouseDown({5, 5}));
    EXPECT_FALSE(root.dispatchMouseUp({5, 5}));
    EXPECT_EQ(root.trackedChild(), nullptr);
    EXPECT_FALSE(root.dispatchMouseMove({5, 5}));
    EXPECT_EQ(log, (std::vector<std::string>{"a.down(5,5)", "a.up(5,5)"}));
}

TEST(ContainerView, WithoutChildrenNothingIsTaken) {
    ContainerView root(fourCC("PN00"), kRoot, kRoot, nullptr);
    EXPECT_FALSE(root.dispatchMouseDown({5, 5}));
    EXPECT_FALSE(root.dispatchMouseMove({5, 5}));
    EXPECT_FALSE(root.dispatchMouseUp({5, 5}));
}

TEST(ContainerView, DestroyingTheRootSendsBdedPerChildInOrder) {
    RecordingListener listener;
    auto* root = new ContainerView(fourCC("PN00"), kRoot, kRoot, nullptr);
    std::vector<ContainerView*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new ContainerView(fourCC("TEST"), {0, 10.0f * i, 5, 10.0f * i + 5}, kRoot, root);
        child->addListener(&listener);
        children.push_back(child);
    }
    delete root;
    ASSERT_EQ(listener.heard.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listener.heard[i].message, kDestroyedMessage);
        // The message carries the address of the Broadcaster part, which may differ from that of
        // the whole view, hence the cast.
        EXPECT_EQ(listener.heard[i].parameter, static_cast<Broadcaster*>(children[i]));
    }
    EXPECT_TRUE(listener.broadcasters().empty());
}

}  // namespace
}  // namespace sonivex
