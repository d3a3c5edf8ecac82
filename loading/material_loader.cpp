// The material reader: a "material" document becomes a CalCoreMaterial.
//
//   <MATERIAL NUMMAPS="n">
//     <AMBIENT>r g b a</AMBIENT>     whole numbers on the 0 to 255 scale
//     <DIFFUSE>r g b a</DIFFUSE>
//     <SPECULAR>r g b a</SPECULAR>
//     <SHININESS>s</SHININESS>
//     <MAP>texture file name</MAP> ...    kept as written; no more than NUMMAPS
//   </MATERIAL>

#include <cstdint>
#include <string>

#include "anim/core_material.h"
#include "loading/document_reading.h"
#include "loading/load_core.h"
#include "loading/loader.h"
#include "runtime/debug_log.h"

using namespace loading_detail;

namespace {

// Four integers r g b a, kept as floats of the same values.
CalColor readColor(std::string_view text) {
    int32_t c[4];
    readInts(text, c, 4);
    return CalColor::FromValues(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                static_cast<float>(c[2]), static_cast<float>(c[3]));
}

}  // namespace

LoadedObject XMLCalMaterialLoader::Load(const LoadSource& source) {
    OpenedDocument opened;
    if (!openDocument(source, opened)) return {};
    xmlNode& root = *opened.root;
    if (!rootIs(root, "material")) {
        rt::DebugLog(wrongStartNode(root));
        loaded = 1;
        return {};
    }

    xmlNode* ambient = findValue(root, "AMBIENT");
    if (!ambient) return rt::DebugLog("No Ambient material data"), LoadedObject{};
    xmlNode* diffuse = findValue(root, "DIFFUSE");
    if (!diffuse) return rt::DebugLog("No Diffuse material data"), LoadedObject{};
    xmlNode* specular = findValue(root, "SPECULAR");
    if (!specular) return rt::DebugLog("No Specular material data"), LoadedObject{};
    xmlNode* shininess = findValue(root, "SHININESS");
    if (!shininess) return rt::DebugLog("No Shininess material data"), LoadedObject{};

    auto material = std::make_shared<CalCoreMaterial>();
    material->setAmbientColor(readColor(ambient->Value));
    material->setDiffuseColor(readColor(diffuse->Value));
    material->setSpecularColor(readColor(specular->Value));
    material->setShininess(rt::textToFloat(shininess->Value));

    // Every map slot must be backed by the file: a count above its size in bytes is absurd.
    const int32_t mapCount = rt::textToInt(attributeValue(root, "NUMMAPS"));
    if (mapCount < 0 || static_cast<uint64_t>(mapCount) > opened.size ||
        !material->reserve(mapCount)) {
        rt::DebugLog("Invalid Map Count: " + rt::intToText(mapCount));
        return {};
    }
    int32_t k = 0;
    forEachElement(root, "map", [&](xmlNode& mapNode) {
        if (k >= mapCount) return false;
        CalMap map;
        map.filename = mapNode.Value;
        material->setMap(k, std::move(map));
        ++k;
        return true;
    });

    loadedobject = material;
    loaded = 1;
    return loadedobject;
}

std::shared_ptr<CalCoreMaterial> LoadCoreMaterial(const LoadSource& source) {
    XMLCalMaterialLoader loader;
    return loader.Load(source).as<CalCoreMaterial>();
}
