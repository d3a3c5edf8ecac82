/*
 * Tests StringMap and IntMap, whose entries sit in the public smap vector in the order they were
 * first added. Keys match exactly, including case. Setting a key again replaces its value in
 * place. A missing key reads as an empty string or null. Of the calls shown, only StringMap.Add
 * writes a log line.
 */
#include "anim/string_map.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using testing_support::LogCapture;

TEST(StringMapTest, InsertionOrderReplaceAndCase) {
    StringMap m;
    EXPECT_EQ(m.Get("a"), "");
    EXPECT_FALSE(m.Contains("a"));
    m.Set("Bone", "1");
    m.Set("bone", "2");
    m.Set("Other", "3");
    m.Set("Bone", "4");  // replaced in place, keeps its position
    ASSERT_EQ(m.smap.size(), 3u);
    EXPECT_EQ(m.smap[0].key, "Bone");
    EXPECT_EQ(m.smap[0].value, "4");
    EXPECT_EQ(m.Get("bone"), "2");
    EXPECT_EQ(m.Get("BONE"), "");
    EXPECT_TRUE(m.Contains("Other"));
}

TEST(StringMapTest, AddLogsSizeBeforeInsertion) {
    LogCapture log;
    StringMap m;
    m.Add("a", "0");
    m.Add("b", "1");
    m.Add("a", "2");  // present already: the count does not grow
    m.Add("c", "3");
    // Each Add logs the size it finds before inserting: 0, 1 and 2 for the first three calls, then
    // 2 again, because re-adding "a" only replaced its value.
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Mapsize: 0", "Mapsize: 1", "Mapsize: 2", "Mapsize: 2"}));
    EXPECT_EQ(m.Get("a"), "2");
}

TEST(IntMapTest, SetAddGetAndStoredNull) {
    LogCapture log;
    IntMap m;
    EXPECT_EQ(m.Get(1), nullptr);
    EXPECT_FALSE(m.Contains(1));
    auto a = std::make_shared<int>(5);
    auto b = std::make_shared<int>(6);
    m.Add(3, a);
    m.Set(-1, nullptr);
    m.Set(3, b);
    ASSERT_EQ(m.smap.size(), 2u);
    EXPECT_EQ(m.smap[0].key, 3);
    EXPECT_EQ(m.Get(3), b);
    EXPECT_TRUE(m.Contains(-1));
    // Contains is true for -1 even though its stored value is null, so a null from Get does not by
    // itself mean the key is absent.
    EXPECT_EQ(m.Get(-1), nullptr);
    EXPECT_TRUE(log.lines.empty());  // IntMap.Add does not log
}
