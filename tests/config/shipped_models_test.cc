// The models, templates and layouts of the shipped data folder.
#include <cstring>
#include <string>
#include <vector>

#include "config/ini.h"
#include "config/model.h"
#include "config/model_file.h"
#include "core/inputs.h"
#include "core/mixer_standard.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {
using ShippedModelsTest = HeadlessTest;

std::vector<std::string> ini_files(const char *folder) {
    std::vector<std::string> names;
    char name[13];
    EXPECT_EQ(FS_OpenDir(folder), 1) << folder;
    while (FS_ReadDir(name)) {
        std::string n = name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".ini") names.push_back(n);
    }
    FS_CloseDir();
    return names;
}

TEST_F(ShippedModelsTest, ModelsWriteBackByteForByte) {
    DataFolder folder(DataFolder::SHIPPED);
    for (unsigned n = 0; n <= 3; n++) {
        std::string rel = n ? "models/model" + std::to_string(n) + ".ini" : "models/default.ini";
        std::string text = folder.read(rel);
        ASSERT_FALSE(text.empty()) << rel;
        CONFIG_ReadModel(n);
        EXPECT_EQ(CONFIG_IsModelChanged(), 0u) << rel;
        ASSERT_EQ(CONFIG_WriteModel(n), 1) << rel;
        EXPECT_EQ(folder.read(rel), text) << rel;
        EXPECT_NE(Model.elem[0].x | Model.elem[0].y, 0u) << rel;
        EXPECT_NE(Model.mixers[0].src, SOURCE_NONE) << rel;
    }
}

// A template applied to a new model comes back, from its first section on, exactly as written.
TEST_F(ShippedModelsTest, TemplatesApplyAndWriteBack) {
    DataFolder folder(DataFolder::SHIPPED);
    std::vector<std::string> names = ini_files("template");
    EXPECT_GE(names.size(), 3u);
    for (const auto &name : names) {
        std::string text = folder.read("template/" + name);
        EXPECT_EQ(text.rfind("template=", 0), 0u) << name;  // its display name comes first
        folder.remove("models/model99.ini");
        CONFIG_ReadModel(99);
        ASSERT_EQ(CONFIG_ReadTemplate(name.c_str()), 1) << name;
        EXPECT_NE(Model.mixers[0].src, SOURCE_NONE) << name;
        ASSERT_EQ(CONFIG_WriteModel(99), 1);
        std::string body = text.substr(text.find("\n["));
        EXPECT_NE(folder.read("models/model99.ini").find(body), std::string::npos) << name;
    }
}

// The template that the standard-mixer reset loads: a helicopter in standard mode whose lines
// pass the check for entering standard mode, as loaded, after the reset's clearing and after
// being saved and read again, on a protocol of another channel order too.
TEST_F(ShippedModelsTest, StandardHelicopterTemplatePassesTheStandardCheck) {
    DataFolder folder(DataFolder::SHIPPED);
    for (const char *protocol : {"None", "DSMX"}) {
        SCOPED_TRACE(protocol);
        folder.write("models/model99.ini", std::string("[radio]\nprotocol=") + protocol + "\n");
        CONFIG_ReadModel(99);
        std::memset(Model.mixers, 0, sizeof Model.mixers);  // as the reset clears them
        ASSERT_EQ(CONFIG_ReadTemplate("heli_std.ini"), 1);
        EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
        EXPECT_EQ(Model.type, MODELTYPE_HELI);
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1);

        ASSERT_EQ(CONFIG_WriteModel(99), 1);
        CONFIG_ReadModel(99);
        EXPECT_EQ(Model.mixer_mode, MIXER_STANDARD);
        EXPECT_EQ(STDMIXER_ValidateTraditionModel(), 1);
        EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_HOLD], SRC_GEAR1);
        EXPECT_EQ(mapped_std_channels.switches[SWITCHFUNC_DREXP_AIL], SRC_AIL_DR1);
    }
}

TEST_F(ShippedModelsTest, LayoutsReadWithoutErrors) {
    DataFolder folder(DataFolder::SHIPPED);
    std::vector<std::string> names = ini_files("layout");
    EXPECT_GE(names.size(), 3u);
    for (const auto &name : names) {
        EXPECT_EQ(CONFIG_ReadLayout(("layout/" + name).c_str()), 1) << name;
        EXPECT_NE(Model.elem[0].x | Model.elem[0].y, 0u) << name;
    }
}
}  // namespace
