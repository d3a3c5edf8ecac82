/*
 * Exercises the XML material loader through both XMLCalMaterialLoader and LoadCoreMaterial, on
 * documents that material() builds from a header, a MATERIAL element with chosen attributes, four
 * colour elements and any map elements. The tests pin down several behaviours. Colours are read as
 * whole numbers, but shininess keeps its fraction. NUMMAPS alone sizes the map list, however many
 * map elements follow. Map names are trimmed and unescaped. A file missing a colour, or with an
 * impossible map count, is refused and leaves a log message.
 */
#include <gtest/gtest.h>

#include <string>

#include "anim/core_material.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "tests/loading/loading_test_util.h"
#include "tests/support/test_support.h"

using loading_test::bankOf;
using testing_support::LogCapture;

namespace {

// The ambient default gives each channel a distinct value so every channel can be checked, and the
// specular line holds 0.5 so that whole-number reading shows up as 0.
std::string material(const std::string& attributes, const std::string& maps,
                     const std::string& ambient = "255 128 0 255") {
    return "<HEADER MAGIC=\"XRF\" VERSION=\"919\"/>\n<MATERIAL " + attributes + ">\n" +
           "<AMBIENT>" + ambient + "</AMBIENT>\n<DIFFUSE>10 20 30 40</DIFFUSE>\n" +
           "<SPECULAR>0.5 1 2 3</SPECULAR>\n<SHININESS>12.5</SHININESS>\n" + maps + "</MATERIAL>\n";
}

}  // namespace

TEST(MaterialLoader, ReadsColoursAsWholeNumbersAndShininess) {
    XMLCalMaterialLoader loader;
    auto m = loader.Load(bankOf(material("NUMMAPS=\"0\"", ""))).as<CalCoreMaterial>();
    ASSERT_TRUE(m);
    EXPECT_TRUE(loader.IsLoaded());
    const CalColor& a = m->getAmbientColor();
    EXPECT_EQ((std::array<float, 4>{a.red, a.green, a.blue, a.alpha}),
              (std::array<float, 4>{255, 128, 0, 255}));
    EXPECT_EQ(m->getDiffuseColor().alpha, 40.0f);
    // '0.5' read as an integer is 0.
    EXPECT_EQ(m->getSpecularColor().red, 0.0f);
    EXPECT_EQ(m->getSpecularColor().green, 1.0f);
    // Shininess, unlike the colours, keeps its fraction.
    EXPECT_FLOAT_EQ(m->getShininess(), 12.5f);
    EXPECT_EQ(m->getMapCount(), 0);
}

TEST(MaterialLoader, KeepsNoMoreMapsThanDeclared) {
    const std::string maps = "<MAP>skin one.png</MAP>\n<Map>../cape.png</Map>\n";
    // Two map elements follow but the count is one, so only the first is kept.
    auto one = LoadCoreMaterial(bankOf(material("NUMMAPS=\"1\"", maps)));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->getMapCount(), 1);
    EXPECT_EQ(one->getMapFilename(0), "skin one.png");

    // The second element is spelled Map, yet it still counts as a map.
    auto two = LoadCoreMaterial(bankOf(material("NUMMAPS=\"2\"", maps)));
    ASSERT_EQ(two->getMapCount(), 2);
    EXPECT_EQ(two->getMapFilename(0), "skin one.png");
    // Names are kept as written; resolving them is the texture loader's business.
    EXPECT_EQ(two->getMapFilename(1), "../cape.png");

    // Without NUMMAPS no map is kept, even though map elements are present.
    auto none = LoadCoreMaterial(bankOf(material("", maps)));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getMapCount(), 0);

    // A count above the number of elements leaves the extra slot with an empty name.
    auto more = LoadCoreMaterial(bankOf(material("NUMMAPS=\"3\"", maps)));
    ASSERT_EQ(more->getMapCount(), 3);
    EXPECT_EQ(more->getMapFilename(2), "");

    // A negative count reserves nothing, as a missing one does: the material stays.
    LogCapture log;
    auto negative = LoadCoreMaterial(bankOf(material("NUMMAPS=\"-1\"", maps)));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->getMapCount(), 0);
    EXPECT_TRUE(log.contains("Invalid Map Count: -1"));
}

// Map names as other tools write them: on lines of their own (LF or CR LF), indented with
// spaces or tabs, or in quotes, which stay part of the name as &quot; would.
TEST(MaterialLoader, MapNamesKeepTheirTextWhateverTheLayout) {
    const struct Case {
        const char* element;
        const char* name;
    } cases[] = {
        {"<MAP>\n    skin.png\n  </MAP>", "skin.png"},
        {"<MAP>\r\n\t\tskin.png\r\n\t</MAP>", "skin.png"},
        {"<MAP>\n\tskin one.png\n</MAP>", "skin one.png"},
        {"<MAP>\"a b.png\"</MAP>", "\"a b.png\""},
        {"<MAP>&quot;a b.png&quot;</MAP>", "\"a b.png\""},
    };
    // Surrounding spaces, tabs and CR LF line ends are removed, while the inner space of 'skin
    // one.png' stays.
    for (const Case& c : cases) {
        auto m = LoadCoreMaterial(bankOf(material("NUMMAPS=\"1\"", c.element)));
        ASSERT_TRUE(m) << c.element;
        EXPECT_EQ(m->getMapFilename(0), c.name) << c.element;
    }
}

TEST(MaterialLoader, RefusedFiles) {
    // Cuts one element with its content. The cut runs from the opening tag through the closing
    // tag, whose length is the name plus 3 for '</' and '>'; for AMBIENT that is 7 + 3 = 10
    // characters.
    auto without = [](std::string text, const std::string& element) {
        const size_t open = text.find("<" + element + ">");
        const size_t close = text.find("</" + element + ">");
        text.erase(open, close + element.size() + 3 - open);
        return text;
    };
    // A valid document with one map, from which each case removes exactly one required element.
    const std::string good = material("NUMMAPS=\"1\"", "<MAP>a.png</MAP>");
    const struct Case {
        std::string text;
        const char* message;
        bool loaded;
    } cases[] = {
        {without(good, "AMBIENT"), "No Ambient material data", false},
        {without(good, "DIFFUSE"), "No Diffuse material data", false},
        {without(good, "SPECULAR"), "No Specular material data", false},
        {without(good, "SHININESS"), "No Shininess material data", false},
        {material("NUMMAPS=\"2000000000\"", ""), "Invalid Map Count: 2000000000", false},
        {"<MESH/>", "Wrong Start Node: MESH", true},
    };
    // Each refused file must give no object and log its message. A wrong root still leaves
    // IsLoaded true, unlike the other faults, which leave it false.
    for (const Case& c : cases) {
        LogCapture log;
        XMLCalMaterialLoader loader;
        EXPECT_FALSE(loader.Load(bankOf(c.text))) << c.message;
        EXPECT_EQ(loader.IsLoaded(), c.loaded) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
}
