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

    // The colours and the shininess are required.
    const char* const names[4] = {"AMBIENT", "DIFFUSE", "SPECULAR", "SHININESS"};
    const char* const missing[4] = {"No Ambient material data", "No Diffuse material data",
                                    "No Specular material data", "No Shininess material data"};
    xmlNode* values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = findValue(root, names[i]);
        if (!values[i]) {
            rt::DebugLog(missing[i]);
            return {};
        }
    }

    auto material = std::make_shared<CalCoreMaterial>();
    material->setAmbientColor(readColor(values[0]->Value));
    material->setDiffuseColor(readColor(values[1]->Value));
    material->setSpecularColor(readColor(values[2]->Value));
    material->setShininess(rt::textToFloat(values[3]->Value));

    // Every map slot must be backed by the file: a count above its size in bytes is absurd and
    // refuses the file. A negative count reserves nothing, as a missing one does: the material
    // is kept, without maps.
    int32_t mapCount = rt::textToInt(attributeValue(root, "NUMMAPS"));
    if (mapCount < 0) {
        rt::DebugLog("Invalid Map Count: " + rt::intToText(mapCount));
        mapCount = 0;
    }
    if (static_cast<uint64_t>(mapCount) > opened.size || !material->reserve(mapCount)) {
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
