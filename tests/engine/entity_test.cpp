// Entity transforms and hierarchy: local and world placement, moves and turns, parenting, child
// lookup, space conversion, ordered list insertion, copying and freeing. Pivots stand in for
// every entity kind; no GL context is needed.

#include "engine/entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/collision_pair.h"
#include "engine/global.h"
#include "engine/light.h"
#include "engine/pick.h"
#include "runtime/abstract_method.h"

namespace {

// Runs EngineReset before and after every test, so each test starts with empty world, pick and
// collision lists; the empty-list assertion in EntityListAddOrdersByOrder depends on it.
class EntityTest : public ::testing::Test {
protected:
    void SetUp() override { EngineReset(); }
    void TearDown() override { EngineReset(); }
};

// Checks the world position: argument 1 to EntityX/Y/Z asks for world space and 0 for the stored
// local values, as LocalValuesAreStoredForTheRightHandedFrame shows.
void expectWorld(TEntity& e, float x, float y, float z, float eps = 1e-4f) {
    EXPECT_NEAR(e.EntityX(1), x, eps);
    EXPECT_NEAR(e.EntityY(1), y, eps);
    EXPECT_NEAR(e.EntityZ(1), z, eps);
}

// The world matrix by its definition: parent's world x T x Ry x Rx x Rz x S.
TMatrix expectedWorld(const TEntity& e) {
    // The recursion reaches the root first, so the outermost parent's transform is applied first
    // and each level appends its own transform to its parent's.
    TMatrix m;
    if (e.parent)
        m = expectedWorld(*e.parent);
    else
        m.LoadIdentity();
    // Uses the raw fields, which hold z and pitch negated (see the first test), so no conversion
    // is needed; the order yaw, pitch, roll matters once more than one angle is non-zero.
    m.Translate(e.px, e.py, e.pz);
    m.RotateYaw(e.ry);
    m.RotatePitch(e.rx);
    m.RotateRoll(e.rz);
    m.Scale(e.sx, e.sy, e.sz);
    return m;
}

// Compares all 16 elements of the cached e.mat with the recomputed matrix and tags a failure with
// its index, then recurses into every child, so one call on a root checks the whole subtree.
void expectMatFollowsLocals(const TEntity& e) {
    const TMatrix want = expectedWorld(e);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(e.mat.data()[i], want.data()[i], 1e-4f) << i;
    for (const auto& c : e.child_list) expectMatFollowsLocals(*c);
}

// A z of 3 and a pitch of 30 are stored as pz -3 and rx -30; EntityZ(0) and EntityPitch(0) flip
// the sign back, and for an unparented entity the world reads give the same values.
TEST_F(EntityTest, LocalValuesAreStoredForTheRightHandedFrame) {
    auto e = TPivot::CreatePivot();
    e->PositionEntity(1, 2, 3, 0);
    EXPECT_EQ(e->pz, -3.0f);
    EXPECT_EQ(e->EntityZ(0), 3.0f);
    expectWorld(*e, 1, 2, 3);
    e->RotateEntity(30, 40, 50, 0);
    EXPECT_EQ(e->rx, -30.0f);
    EXPECT_EQ(e->EntityPitch(0), 30.0f);
    EXPECT_NEAR(e->EntityPitch(1), 30, 1e-3);
    EXPECT_NEAR(e->EntityYaw(1), 40, 1e-3);
    EXPECT_NEAR(e->EntityRoll(1), 50, 1e-3);
    EXPECT_EQ(e->EntityClass(), "Pivot");
}

TEST_F(EntityTest, UnrotatedWorldAnglesAreExactlyZero) {
    auto e = TPivot::CreatePivot();
    e->RotateEntity(0, 360, 0, 0);  // cos/sin leave tiny residues in the matrix
    // The expectations are exact, so the world angle reads must give 0.0f rather than the residue.
    EXPECT_EQ(e->EntityYaw(1), 0.0f);
    EXPECT_EQ(e->EntityPitch(1), 0.0f);
    EXPECT_EQ(e->EntityRoll(1), 0.0f);
}

// Trace: from (0,30,-125), a unit move along its own z reaches z -124; after yaw 90, forward
// points to world -x, so x becomes -1; after turning back and pitching 90, forward points down and
// y drops from 30 to 29.
TEST_F(EntityTest, MoveFollowsOwnAxesAndYawTurnsLeft) {
    auto cam = TPivot::CreatePivot();
    cam->PositionEntity(0, 30, -125);
    cam->MoveEntity(0, 0, 1);
    expectWorld(*cam, 0, 30, -124);
    cam->TurnEntity(0, 90, 0);
    cam->MoveEntity(0, 0, 1);
    expectWorld(*cam, -1, 30, -124);
    cam->TurnEntity(0, -90, 0);
    cam->TurnEntity(90, 0, 0);  // nose down
    cam->MoveEntity(0, 0, 1);
    expectWorld(*cam, -1, 29, -124);
}

// Yaw 90 faces -x, so facing a target on +x takes yaw -90. The second target at (0,10,10) is 10 up
// and 10 forward, which gives pitch -45 (negative pitch looks up) and distance sqrt(200), so a
// move of that length ends on it.
TEST_F(EntityTest, PointEntityAimsAtTheTarget) {
    auto e = TPivot::CreatePivot();
    auto t = TPivot::CreatePivot();
    t->PositionEntity(10, 0, 0);
    e->PointEntity(t.get());
    EXPECT_NEAR(e->EntityYaw(1), -90, 1e-3);
    EXPECT_NEAR(e->EntityPitch(1), 0, 1e-3);
    t->PositionEntity(0, 10, 10);
    e->PointEntity(t.get());
    EXPECT_NEAR(e->EntityPitch(1), -45, 1e-3);
    EXPECT_NEAR(e->DeltaPitch(t.get()), -45, 1e-3);  // already aimed: the same angle
    EXPECT_NEAR(e->DeltaYaw(t.get()), 0, 1e-3);
    // Moving forward goes towards the target.
    e->MoveEntity(0, 0, std::sqrt(200.0f));
    expectWorld(*e, 0, 10, 10, 1e-3f);
}

// A child placed with glob 1 at world (5,0,0) lands on its parent's origin, so all of its local
// values are zero.
TEST_F(EntityTest, WorldPositionUnderTransformedParents) {
    auto p = TPivot::CreatePivot();
    p->PositionEntity(5, 0, 0);
    p->RotateEntity(0, 90, 0);
    auto c = TPivot::CreatePivot(p.get());
    c->PositionEntity(5, 0, 0, 1);
    EXPECT_NEAR(c->px, 0, 1e-5);
    EXPECT_NEAR(c->py, 0, 1e-5);
    EXPECT_NEAR(c->pz, 0, 1e-5);

    // With the parent at x 1 and scale 2, world x 5 becomes local (5 - 1) / 2 = 2.
    auto q = TPivot::CreatePivot();
    q->PositionEntity(1, 0, 0);
    q->ScaleEntity(2, 2, 2);
    auto d = TPivot::CreatePivot(q.get());
    d->PositionEntity(5, 0, 0, 1);
    EXPECT_NEAR(d->EntityX(0), 2, 1e-5);
    expectWorld(*d, 5, 0, 0);

    // A rotated, scaled, moved parent: a world position given with glob 1 is where it ends.
    auto r = TPivot::CreatePivot();
    r->PositionEntity(3, -2, 7);
    r->RotateEntity(20, -35, 10);
    r->ScaleEntity(1.5f, 1.5f, 1.5f);
    auto e = TPivot::CreatePivot(r.get());
    e->PositionEntity(-4, 6, 2, 1);
    expectWorld(*e, -4, 6, 2, 1e-3f);
    // Checks the matrices of r and its child against the locals written by the world-space
    // placement.
    expectMatFollowsLocals(*r);
}

TEST_F(EntityTest, TranslateScaleRotateInWorldSpace) {
    auto p = TPivot::CreatePivot();
    p->RotateEntity(0, 90, 0);
    p->ScaleEntity(2, 4, 8);
    auto c = TPivot::CreatePivot(p.get());
    // The move is turned into the parent's axes and divided by its scale, as PositionEntity
    // does: one unit along world +x stays one unit.
    c->TranslateEntity(1, 0, 0, 1);
    // Yaw 90 makes world +x the parent's local -z axis, whose scale is 8, so one world unit is an
    // eighth of a unit along that axis.
    expectWorld(*c, 1, 0, 0, 1e-4f);
    c->PositionEntity(3, 0, 0, 1);
    c->TranslateEntity(0, 2, -1, 1);
    expectWorld(*c, 3, 2, -1, 1e-4f);
    // A world scale of 4 is divided by the parent's scale axis by axis (4/2, 4/4, 4/8), with no
    // swap of axes for the yaw; EntityScaleY(1) reads 4 again.
    c->ScaleEntity(4, 4, 4, 1);
    EXPECT_FLOAT_EQ(c->sx, 2);
    EXPECT_FLOAT_EQ(c->sy, 1);
    EXPECT_FLOAT_EQ(c->sz, 0.5f);
    EXPECT_FLOAT_EQ(c->EntityScaleY(1), 4);
    // A world yaw of 90 under a parent already at yaw 90 needs no local yaw, so ry is 0.
    c->RotateEntity(0, 90, 0, 1);
    EXPECT_NEAR(c->ry, 0, 1e-4);
    EXPECT_NEAR(c->EntityYaw(1), 90, 1e-3);
}

TEST_F(EntityTest, ChangesReachEveryDescendant) {
    // The fixed seed keeps the sequence of values, and so any failure, repeatable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 50);
    auto root = TPivot::CreatePivot();
    auto a = TPivot::CreatePivot(root.get());
    auto b = TPivot::CreatePivot(a.get());
    auto c = TPivot::CreatePivot(b.get());
    std::shared_ptr<TPivot> all[] = {root, a, b, c};
    for (int step = 0; step < 40; ++step) {
        // step % 4 picks the entity and step % 5 the operation; because 4 and 5 share no factor,
        // each of the 20 pairs occurs twice over the 40 steps.
        TEntity& e = *all[step % 4];
        switch (step % 5) {
            case 0:
                // step % 2 alternates between local and world placement.
                e.PositionEntity(u(rng), u(rng), u(rng), step % 2);
                break;
            case 1:
                e.RotateEntity(u(rng), u(rng), u(rng));
                break;
            case 2:
                e.TurnEntity(u(rng), u(rng), u(rng));
                break;
            case 3:
                e.MoveEntity(u(rng), u(rng), u(rng));
                break;
            case 4:
                // Scale factors stay within 0.5 to 1.5, so they are never zero or negative.
                e.ScaleEntity(1 + u(rng) / 100, 1 + u(rng) / 100, 1 + u(rng) / 100);
                break;
        }
        // The check runs after every single change and starts from the root, so a descendant left
        // with a stale matrix fails at once.
        expectMatFollowsLocals(*root);
    }
}

// glob 1 keeps the child's world place and angles; glob 0 keeps its values as local ones, so the
// child moves with the parent.
TEST_F(EntityTest, EntityParentKeepsOrCarriesTheWorldPlace) {
    auto p = TPivot::CreatePivot();
    p->PositionEntity(10, 0, 0);
    p->RotateEntity(0, 90, 0);
    auto c = TPivot::CreatePivot();
    c->PositionEntity(1, 2, 3);
    c->RotateEntity(10, 20, 0);

    c->EntityParent(p.get(), 1);
    EXPECT_EQ(c->GetParent(), p.get());
    EXPECT_EQ(p->CountChildren(), 1);
    expectWorld(*c, 1, 2, 3);
    EXPECT_NEAR(c->EntityPitch(1), 10, 1e-3);
    EXPECT_NEAR(c->EntityYaw(1), 20, 1e-3);

    c->EntityParent(nullptr);
    EXPECT_EQ(p->CountChildren(), 0);
    expectWorld(*c, 1, 2, 3);

    // The former world values become local to p: yaw 90 turns local +z to world -x and local
    // +x to world +z.
    c->EntityParent(p.get(), 0);
    // Trace: local x 1 goes to world +z 1 and local z 3 to world -x 3; added to p's (10,0,0), this
    // gives (7, 2, 1).
    expectWorld(*c, 10 - 3, 2, 1, 1e-4f);
    expectMatFollowsLocals(*p);
}

TEST_F(EntityTest, EntityParentCarriesTheWholeSubtree) {
    // Grandchildren follow at once, whichever way their parent is re-attached.
    for (int glob : {0, 1, 2}) {
        SCOPED_TRACE(glob);
        // EngineReset inside the loop gives each glob value an empty world, since the fixture
        // resets only once per test.
        EngineReset();
        auto p = TPivot::CreatePivot();
        p->PositionEntity(7, 0, 0);
        p->RotateEntity(0, 90, 0);
        auto c = TPivot::CreatePivot();
        c->PositionEntity(0, 1, 0);
        auto g = TPivot::CreatePivot(c.get());
        g->PositionEntity(0, 0, 2);
        c->EntityParent(p.get(), glob);
        // Checked from p after attaching and from c after detaching, so g's matrix must have
        // followed c both times.
        expectMatFollowsLocals(*p);
        c->EntityParent(nullptr, glob);
        expectMatFollowsLocals(*c);
    }
}

// b is a's child, so putting a under b, or under itself, would form a cycle; both calls leave the
// links as they were.
TEST_F(EntityTest, ParentingUnderOwnSubtreeIsRefused) {
    auto a = TPivot::CreatePivot();
    auto b = TPivot::CreatePivot(a.get());
    a->EntityParent(b.get());
    a->EntityParent(a.get());
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), a.get());
    a->PositionEntity(1, 1, 1);  // would recurse without end through a cycle
    // b sits at a's origin, so it follows a to (1,1,1).
    expectWorld(*b, 1, 1, 1);
}

TEST_F(EntityTest, ChildLookup) {
    auto root = TPivot::CreatePivot();
    auto a = TPivot::CreatePivot(root.get());
    auto a1 = TPivot::CreatePivot(a.get());
    auto b = TPivot::CreatePivot(root.get());
    a->NameEntity("A");
    a1->NameEntity("Hand");
    b->NameEntity("B");

    // GetChild counts direct children from 1 in creation order; 0 and numbers past the end give
    // null.
    EXPECT_EQ(root->GetChild(1), a);
    EXPECT_EQ(root->GetChild(2), b);
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(root->GetChild(0), nullptr);
    // FindChild reaches grandchildren and compares names case-sensitively.
    EXPECT_EQ(root->FindChild("Hand"), a1);
    EXPECT_EQ(root->FindChild("hand"), nullptr);
    // CountAllChildren counts every descendant (a, a1, b) and adds its second argument: 5 + 3 = 8.
    EXPECT_EQ(TEntity::CountAllChildren(root.get()), 3);
    EXPECT_EQ(TEntity::CountAllChildren(root.get(), 5), 8);
    const std::shared_ptr<TPivot> order[] = {a, a1, b};
    // GetChildFromAll numbers descendants depth first, each child before its own children, so a1
    // comes between a and b; each lookup gets a fresh counter of 0.
    for (int n = 1; n <= 3; ++n) {
        int counter = 0;
        EXPECT_EQ(root->GetChildFromAll(n, counter), order[n - 1]) << n;
    }
    int counter = 0;
    EXPECT_EQ(root->GetChildFromAll(4, counter), nullptr);
}

// c sits at local (0,0,5) in p with scale 2, and p is at (10,0,0) with yaw 90.
TEST_F(EntityTest, TFormPointVectorNormal) {
    auto p = TPivot::CreatePivot();
    p->PositionEntity(10, 0, 0);
    p->RotateEntity(0, 90, 0);
    auto c = TPivot::CreatePivot(p.get());
    c->PositionEntity(0, 0, 5);
    c->ScaleEntity(2, 2, 2);

    // Yaw 90 turns +z (forward) towards -x.
    TEntity::TFormPoint(0, 0, 1, c.get(), nullptr);
    // Trace: scale 2 turns (0,0,1) into (0,0,2), c's position adds 5 to give z 7 in p, and p's yaw
    // sends that to world -x: 10 - 7 = 3.
    EXPECT_NEAR(TEntity::TFormedX(), 10 - 5 - 2, 1e-4);
    EXPECT_NEAR(TEntity::TFormedY(), 0, 1e-4);
    EXPECT_NEAR(TEntity::TFormedZ(), 0, 1e-4);
    // And back.
    TEntity::TFormPoint(3, 0, 0, nullptr, c.get());
    // World (3,0,0) maps back to c's local (0,0,1).
    EXPECT_NEAR(TEntity::TFormedX(), 0, 1e-4);
    EXPECT_NEAR(TEntity::TFormedZ(), 1, 1e-4);
    // Round trip between two entities.
    auto other = TPivot::CreatePivot();
    other->PositionEntity(-3, 4, 2);
    other->RotateEntity(25, -60, 15);
    // Results come back through the static TFormedX/Y/Z, so each call replaces the previous
    // result; the next call feeds them straight back in.
    TEntity::TFormPoint(1.5f, -2, 0.25f, c.get(), other.get());
    TEntity::TFormPoint(TEntity::TFormedX(), TEntity::TFormedY(), TEntity::TFormedZ(), other.get(),
                        c.get());
    EXPECT_NEAR(TEntity::TFormedX(), 1.5f, 1e-3);
    EXPECT_NEAR(TEntity::TFormedY(), -2, 1e-3);
    EXPECT_NEAR(TEntity::TFormedZ(), 0.25f, 1e-3);

    TEntity::TFormVector(0, 0, 1, c.get(), nullptr);  // no translation, scale 2
    EXPECT_NEAR(TEntity::TFormedX(), -2, 1e-4);
    EXPECT_NEAR(TEntity::TFormedZ(), 0, 1e-4);
    // A normal drops the scale and comes out at unit length: -1 rather than -2.
    TEntity::TFormNormal(0, 0, 1, c.get(), nullptr);
    EXPECT_NEAR(TEntity::TFormedX(), -1, 1e-5);
    // A zero vector has no direction and stays zero.
    TEntity::TFormNormal(0, 0, 0, c.get(), nullptr);
    EXPECT_EQ(TEntity::TFormedX(), 0.0f);
    EXPECT_EQ(TEntity::TFormedY(), 0.0f);
    EXPECT_EQ(TEntity::TFormedZ(), 0.0f);
}

TEST_F(EntityTest, DistancesBetweenWorldPositions) {
    auto a = TPivot::CreatePivot();
    auto b = TPivot::CreatePivot();
    b->PositionEntity(3, 4, 12);
    // The 3-4-12 offset gives 169 squared and a distance of 13; both squared variants agree for
    // these unparented pivots.
    EXPECT_FLOAT_EQ(a->EntityDistanceSquared(b.get()), 169);
    EXPECT_FLOAT_EQ(a->EntityDistanceSquared0(b.get()), 169);
    EXPECT_FLOAT_EQ(a->EntityDistance(b.get()), 13);
    b->PositionEntity(10, 0, 0);
    // Same sign as PointEntity: a target on +x lies at yaw -90.
    EXPECT_NEAR(a->DeltaYaw(b.get()), -90, 1e-4);
}

TEST_F(EntityTest, EntityListAddOrdersByOrder) {
    TList<TEntity>& list = TEntity::world_entities;
    ASSERT_TRUE(list.empty());
    const int orders[] = {0, 2, 0, -1, 5};
    std::vector<std::shared_ptr<TPivot>> made;
    for (int o : orders) {
        // Built with make_shared rather than CreatePivot, so each pivot enters the list only
        // through EntityListAdd here.
        auto p = std::make_shared<TPivot>();
        p->order = o;
        p->EntityListAdd(list);
        made.push_back(p);
    }
    // Higher order comes first and equal orders keep their insertion order, so made[0] precedes
    // made[2]: 5, 2, 0, 0, -1.
    const std::shared_ptr<TPivot> want[] = {made[4], made[1], made[0], made[2], made[3]};
    int i = 0;
    for (const auto& e : list) EXPECT_EQ(e, want[i++]) << i;
    // The link is the entity's place in the world list, which it leaves by it.
    EXPECT_EQ(*made[3]->link, std::prev(list.end()));
    made[1]->FreeEntity();
    EXPECT_FALSE(made[1]->link.has_value());
    EXPECT_FALSE(ListContains(list, made[1].get()));
    EXPECT_EQ(list.size(), 4u);
    // Other lists leave it alone.
    TList<TEntity> other;
    made[0]->EntityListAdd(other);
    // link still names made[0]'s place in the world list, which is second now that made[1] has
    // been freed.
    EXPECT_EQ(*made[0]->link, std::next(list.begin()));
}

// The copy takes the name, class and pick mode, but it starts visible (hide 0) even though root
// was hidden.
TEST_F(EntityTest, CopyEntityCopiesTheSubtreeUnderTheNewParent) {
    auto root = TPivot::CreatePivot();
    root->PositionEntity(1, 2, 3);
    root->RotateEntity(10, 20, 30);
    root->NameEntity("root");
    root->HideEntity();
    root->EntityPickMode(1, 1);
    auto child = TPivot::CreatePivot(root.get());
    child->PositionEntity(0, 0, 4);
    child->NameEntity("kid");

    auto holder = TPivot::CreatePivot();
    holder->PositionEntity(-5, 0, 0);
    auto copy = root->CopyEntity(holder.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "root");
    EXPECT_EQ(copy->EntityClass(), "Pivot");
    EXPECT_EQ(copy->hide, 0);
    EXPECT_EQ(copy->pick_mode, 1);
    EXPECT_EQ(copy->GetParent(), holder.get());
    ASSERT_EQ(copy->CountChildren(), 1);
    EXPECT_EQ(copy->GetChild(1)->name, "kid");
    EXPECT_NE(copy->GetChild(1), child);
    // The world list holds root, child, holder, the copy and the copy of child.
    EXPECT_EQ(TEntity::world_entities.size(), 5u);
    expectMatFollowsLocals(*holder);
    // The copy keeps root's local x of 1, now under holder at x -5, giving world -4.
    EXPECT_NEAR(copy->EntityX(1), -4, 1e-4);
}

// Copying root under its own child copies the subtree as it was beforehand, so the new copy is not
// copied into itself.
TEST_F(EntityTest, CopyEntityIntoItsOwnSubtreeCopiesItOnce) {
    auto root = TPivot::CreatePivot();
    root->NameEntity("root");
    auto child = TPivot::CreatePivot(root.get());
    child->NameEntity("kid");
    child->PositionEntity(0, 3, 0);
    auto copy = root->CopyEntity(child.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), child.get());
    // The copy holds the subtree as it was before: one kid, with no copy under it.
    ASSERT_EQ(copy->CountChildren(), 1);
    EXPECT_EQ(copy->GetChild(1)->name, "kid");
    EXPECT_EQ(copy->GetChild(1)->CountChildren(), 0);
    // root's descendants are child, the copy under it, and the copied kid.
    EXPECT_EQ(TEntity::CountAllChildren(root.get()), 3);
    // The world list holds root, child, the copy and the copied kid.
    EXPECT_EQ(TEntity::world_entities.size(), 4u);
    expectMatFollowsLocals(*root);
    // The next copy starts afresh.
    auto again = child->CopyEntity(nullptr);
    ASSERT_EQ(again->CountChildren(), 1);
    // The copy of child takes its one child (the earlier copy) together with that copy's kid: 2
    // descendants.
    EXPECT_EQ(TEntity::CountAllChildren(again.get()), 2);
}

// Freeing a also frees a1; root and other remain, and the pick and type lists that held a and a1
// end empty.
TEST_F(EntityTest, FreeEntityFreesTheSubtreeAndLeavesEveryList) {
    auto root = TPivot::CreatePivot();
    auto a = TPivot::CreatePivot(root.get());
    auto a1 = TPivot::CreatePivot(a.get());
    a1->EntityPickMode(2);
    a->EntityType(4);
    auto other = TPivot::CreatePivot();
    ASSERT_EQ(TEntity::world_entities.size(), 4u);

    a->FreeEntity();
    EXPECT_EQ(TEntity::world_entities.size(), 2u);
    EXPECT_EQ(root->CountChildren(), 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_TRUE(TPick::pickables.empty());
    // The slot is dereferenced, so the list made by EntityType(4) must still exist after the free.
    EXPECT_TRUE(TCollisionPair::type_lists[4]->empty());
    EXPECT_FALSE(ListContains(TEntity::world_entities, a1.get()));
}

// A bare TEntity has no kind, so Update and CopyEntity throw; CopyEntity's error is caught as
// std::runtime_error and carries the message checked here, and FAIL() runs only if nothing is
// thrown.
TEST_F(EntityTest, AbstractOperationsThrow) {
    TEntity plain;
    EXPECT_THROW(plain.Update(), rt::AbstractMethodError);
    try {
        plain.CopyEntity(nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Abstract method called");
    }
}

}  // namespace
