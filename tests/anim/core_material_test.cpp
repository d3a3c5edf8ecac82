/*
 * Checks material map slots, which reserve creates empty and setMap fills within bounds, and that
 * colours are stored by copy but read back by reference.
 */
#include "anim/core_material.h"

#include <gtest/gtest.h>

TEST(CalCoreMaterialTest, MapSlots) {
    CalCoreMaterial m;
    EXPECT_EQ(m.getMapCount(), 0);
    // Out-of-range reads give an empty filename rather than failing.
    EXPECT_EQ(m.getMapFilename(0), "");
    ASSERT_TRUE(m.reserve(2));
    EXPECT_EQ(m.getMapCount(), 2);
    EXPECT_EQ(m.getMapFilename(0), "");
    EXPECT_FALSE(m.setMapUserData(0, std::make_shared<int>(1)));  // empty slot

    // Valid slot indices run from 0 to the reserved count minus one; the indices just outside at
    // both ends are refused.
    EXPECT_TRUE(m.setMap(1, CalMap{"skin.png", nullptr}));
    EXPECT_FALSE(m.setMap(2, CalMap{"x.png", nullptr}));
    EXPECT_FALSE(m.setMap(-1, CalMap{"x.png", nullptr}));
    EXPECT_EQ(m.getMapFilename(1), "skin.png");
    EXPECT_EQ(m.getMapFilename(-1), "");
    EXPECT_EQ(m.getMapFilename(2), "");
    EXPECT_EQ(m.getMapUserData(5), nullptr);

    auto data = std::make_shared<int>(42);
    EXPECT_TRUE(m.setMapUserData(1, data));
    EXPECT_EQ(m.getMapUserData(1), data);
    // User data needs a slot in range as well as a filled one.
    EXPECT_FALSE(m.setMapUserData(2, data));

    // A second reserve empties every slot; bad counts are refused and change nothing.
    EXPECT_TRUE(m.reserve(3));
    EXPECT_EQ(m.getMapFilename(1), "");
    EXPECT_FALSE(m.reserve(-1));
    EXPECT_FALSE(m.reserve(2000000000));
    EXPECT_EQ(m.getMapCount(), 3);
}

TEST(CalCoreMaterialTest, ColoursCopyInReferenceOut) {
    CalCoreMaterial m;
    CalColor c = CalColor::FromValues(255, 128, 0, 255);
    m.setDiffuseColor(c);
    c.red = 1;  // the material kept a copy
    EXPECT_EQ(m.getDiffuseColor().red, 255.0f);
    m.getDiffuseColor().green = 7;  // the getter hands out the stored colour
    EXPECT_EQ(m.m_diffuseColor.green, 7.0f);
    // An unset ambient colour has alpha 0, not 255.
    EXPECT_EQ(m.getAmbientColor().alpha, 0.0f);
}
