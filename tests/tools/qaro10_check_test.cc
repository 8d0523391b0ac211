// The model file checker, run as the real program on small files in a copy of the data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/data_folder.h"
#include "tests/tools/run_program.h"

namespace {
namespace fs = std::filesystem;

// Drives the built checker through the shell and compares its printed text and exit status with
// fixed expectations. A test sets up a DataFolder, writes files into it, calls check with the
// argument text and looks at the output, and after --fix also at the files left behind. Relative
// file names are resolved in the current folder, so the DataFolder object has to exist before the
// check call that uses them. The expected status is 0 without findings, 1 with findings, and 2
// when a file cannot be read or the arguments are wrong.
ProgramRun check(const std::string &args) { return run_program(QARO_CHECK_BIN, args); }

// A row of the table below. The text is written under the name and the same name is the program's
// argument, which is why the messages start with it. The comparison is exact, so the order of the
// findings and the closing count line ("1 finding", "3 findings") belong to the expectation.
struct BadFile {
    const char *name;  // inside the data folder; its folder decides the kind
    const char *text;
    const char *expected;  // every line of the output
};

// Each file holds one or two faults of one kind; the messages and line numbers follow from the
// readers' rules for that line.
const BadFile BAD_FILES[] = {
    {"models/model5.ini", "name=Twentythree letters long!\nmixermode=Expert\ntype=boat\n",
     "models/model5.ini:1: \"name\": cut to 22 characters: \"Twentythree letters lo\"\n"
     "models/model5.ini:2: unknown mixer mode \"Expert\" is ignored\n"
     "models/model5.ini:3: unknown model type \"boat\" (heli, plane, multi): the line is "
     "ignored\n"
     "1 file checked, 3 findings\n"},
    {"models/model5.ini", "name=M\nicon=none.bmp\nicon=../tx.ini\n",
     "models/model5.ini:2: icon \"modelico/none.bmp\" does not exist: \"media/noicon.bmp\" "
     "shows instead\n"
     "models/model5.ini:3: icon \"../tx.ini\" is no file name of modelico/: the model shows its "
     "type's icon\n"
     "1 file checked, 2 findings\n"},
    // QARO carries 12 channels; the option table is the protocol's.
    {"models/model5.ini",
     "name=M\n[radio]\nprotocol=Nope\nprotocol=QARO\nnum_channels=14\ntx_power=5W\n"
     "[protocol_opts]\nTelemetry=Maybe\nRange=3\n",
     "models/model5.ini:3: unknown protocol \"Nope\" is ignored\n"
     "models/model5.ini:5: \"num_channels\": protocol QARO carries at most 12 channels, 14 "
     "becomes 12\n"
     "models/model5.ini:6: unknown transmit power \"5W\" is ignored\n"
     "models/model5.ini:8: option \"Telemetry\" has no value \"Maybe\": it is ignored\n"
     "models/model5.ini:9: protocol QARO has no option \"Range\": the line is ignored\n"
     "1 file checked, 5 findings\n"},
    {"models/model5.ini", "name=M\n[radio]\nprotocol=PPM\n[protocol_opts]\nTelemetry=On\n",
     "models/model5.ini:5: protocol PPM has no option \"Telemetry\": the line is ignored\n"
     "1 file checked, 1 finding\n"},
    {"models/model5.ini", "name=M\n[protocol_opts]\nTelemetry=On\n",
     "models/model5.ini:3: option \"Telemetry\" is ignored: protocol None has no options\n"
     "1 file checked, 1 finding\n"},
    // Numbers: a limit, trailing text, no number at all; "min" is stored as its magnitude.
    {"models/model5.ini",
     "name=M\n[channel2]\nmax=300\nscalar=12abc\nspeed=fast\nmin=-400\nsubtrim=-40000\n"
     "template=weird\n",
     "models/model5.ini:3: \"max\": 300 is out of range 0..255 and becomes 255\n"
     "models/model5.ini:4: \"scalar\": \"12abc\" reads as 12, the rest is ignored\n"
     "models/model5.ini:5: \"speed\": \"fast\" is not a number and reads as 0\n"
     "models/model5.ini:6: \"min\": 400 is out of range 0..255 and becomes 255\n"
     "models/model5.ini:7: \"subtrim\": -40000 is out of range -32768..32767 and becomes "
     "-32768\n"
     "models/model5.ini:8: unknown mixer template \"weird\" is ignored\n"
     "1 file checked, 6 findings\n"},
    {"models/model5.ini", "name=M\n[channel0]\nmax=1\n[channel17]\nmax=1\n[trim11]\nstep=2\n",
     "models/model5.ini:3: section [channel0] names no channel 1..16: the line is ignored\n"
     "models/model5.ini:5: section [channel17]: there is no channel of that number (1..16), the "
     "line is ignored\n"
     "models/model5.ini:7: section [trim11]: there is no trim of that number (1..10), the line "
     "is ignored\n"
     "1 file checked, 3 findings\n"},
    // Mixer sections: keys before any source, a section whose source is unknown, a destination
    // that is no channel, an 8-bit list.
    {"models/model5.ini",
     "name=M\n[mixer]\ndest=Ch1\n[mixer]\nsrc=Bogus\ndest=Ch1\n[mixer]\nsrc=THR\ndest=AIL\n"
     "switch=XYZ\nmuxtype=divide\ncurvetype=3point\npoints=-150,20,abc,40\n",
     "models/model5.ini:3: \"dest\" comes before the first \"src\" of the mixers: the line is "
     "ignored\n"
     "models/model5.ini:5: \"src\": \"Bogus\" is no source: this mixer section starts no line\n"
     "models/model5.ini:6: \"dest\" is ignored: its mixer section starts no line\n"
     "models/model5.ini:9: \"dest\": \"AIL\" is no channel: the mixer line is dropped\n"
     "models/model5.ini:10: \"switch\": unknown source \"XYZ\" gives None\n"
     "models/model5.ini:11: unknown mixer kind \"divide\" is ignored\n"
     "models/model5.ini:13: \"points\": -150 is out of range -127..127 and becomes -127\n"
     "models/model5.ini:13: \"points\": the list ends at \"abc,40\"\n"
     "1 file checked, 8 findings\n"},
    {"models/model5.ini",
     "name=M\n[trim1]\nsrc=LEFT_H\npos=KEY9\nswitch=NOSW\nvalue=1,2,3,4,5,6,7\n",
     "models/model5.ini:4: \"pos\": unknown button \"KEY9\" gives None\n"
     "models/model5.ini:5: unknown switch \"NOSW\" is ignored\n"
     "models/model5.ini:6: \"value\": more than 6 numbers, \"7\" is ignored\n"
     "1 file checked, 3 findings\n"},
    {"models/model5.ini",
     "name=M\n[timer1]\ntype=hourglass\ntime=70000\n[telemalarm1]\nsource=Nothing\n[datalog]\n"
     "rate=2 sec\nsource=Nothing\ncolour=1\n[safety]\nNose=min\nTHR=high\n[ppm-in]\n"
     "num_channels=65\nmap9=AIL\n",
     "models/model5.ini:3: unknown timer kind \"hourglass\" is ignored\n"
     "models/model5.ini:4: \"time\": 70000 is out of range 0..65535 and becomes 65535\n"
     "models/model5.ini:6: unknown telemetry value \"Nothing\": the line is ignored\n"
     "models/model5.ini:8: unknown log rate \"2 sec\" is ignored\n"
     "models/model5.ini:9: unknown log value \"Nothing\" is ignored\n"
     "models/model5.ini:10: unknown key \"colour\" in section [datalog] is ignored\n"
     "models/model5.ini:12: unknown source \"Nose\": the safety line is ignored\n"
     "models/model5.ini:13: unknown safety setting \"high\" (none, min, zero, max): the line is "
     "ignored\n"
     "models/model5.ini:15: \"num_channels\": 65 does not fit in 0..63 and becomes 1\n"
     "models/model5.ini:16: \"map9\": there is no map 1..8 of that number, the line is "
     "ignored\n"
     "1 file checked, 10 findings\n"},
    // The layout of a model: unknown kinds and names, short lines, other screens.
    {"models/model5.ini",
     "name=M\n[gui-128x64]\nSmall-box=1,2,Nonsense\nGadget=1,2\nV-trim=1\nModel=600,2\n"
     "H-trim=1,2,11\nquickpage7=Mixer\nquickpage1=NoPage\n[gui-320x240]\nModel=1,1\n",
     "models/model5.ini:3: \"Small-box\": unknown box source \"Nonsense\" gives None\n"
     "models/model5.ini:4: unknown layout element \"Gadget\": the line is ignored\n"
     "models/model5.ini:5: \"V-trim\" needs 2 numbers at its start: the line is ignored\n"
     "models/model5.ini:6: \"Model\": 600 is out of range 0..511 and becomes 511\n"
     "models/model5.ini:7: \"H-trim\": no trim number 1..10, the trim shows nothing\n"
     "models/model5.ini:8: \"quickpage7\": there is no quick page of that number (1..4), the "
     "line is ignored\n"
     "models/model5.ini:9: unknown page \"NoPage\" is ignored\n"
     "models/model5.ini:11: section [gui-320x240] is for another screen: the line is ignored\n"
     "1 file checked, 8 findings\n"},
    // The INI syntax itself, for every kind of file.
    {"layout/odd.ini", "[gui-128x64\nModel 1,2\n[foo]\nx=1\n",
     "layout/odd.ini:1: section line without \"]\" is ignored\n"
     "layout/odd.ini:2: line without \"=\" is ignored\n"
     "layout/odd.ini:4: unknown key \"x\" in section [foo] is ignored\n"
     "1 file checked, 3 findings\n"},
    {"template/t.ini", "template=T\n[mixer]\nsrc=AIL\ndest=Ch1\nscalar=200\n",
     "template/t.ini:5: \"scalar\": 200 is out of range -128..127 and becomes 127\n"
     "1 file checked, 1 finding\n"},
    {"tx.ini",
     "current_model=0\nmode=7\nbrightness=x\ncolour=1\n[calibrate0]\nmax=1\n[calibrate9]\n"
     "max=2\n[calibrate1]\nmax=70000\n[telemetry]\ntemp=kelvin\nlength=yards\n[sound]\nx=1\n",
     "tx.ini:1: \"current_model\": 0 is out of range 1..255 and becomes 1\n"
     "tx.ini:2: \"mode\": 7 is out of range 1..4 and becomes 4\n"
     "tx.ini:3: \"brightness\": \"x\" is not a whole number: the line is ignored\n"
     "tx.ini:4: unknown key \"colour\" at the top is ignored\n"
     "tx.ini:6: section [calibrate0] names no input 1..6: the line is ignored\n"
     "tx.ini:8: section [calibrate9]: there is no input 9 (1..6), the line is ignored\n"
     "tx.ini:10: \"max\": 70000 is out of range -32768..32767 and becomes 32767\n"
     "tx.ini:12: unknown temperature unit \"kelvin\" (celcius, farenheit) is ignored\n"
     "tx.ini:13: unknown length unit \"yards\" (meters, feet) is ignored\n"
     "tx.ini:15: unknown section [sound]: the line is ignored\n"
     "1 file checked, 10 findings\n"},
    {"hardware.ini",
     "txid=zz\nother=1\n[modules]\nenable-cc2500=Q99\nenable-foo=B1\nhas_pa-a7105=yes\n"
     "config-cc2500=1FF\nweird=1\n[extra]\na=1\n",
     "hardware.ini:1: \"txid\": \"zz\" is not a hexadecimal number of at most 8 digits: the line "
     "is ignored\n"
     "hardware.ini:2: unknown key \"other\" at the top is ignored\n"
     "hardware.ini:4: \"enable-cc2500\": \"Q99\" is not a pin such as B12, S1 or None: the line "
     "is ignored\n"
     "hardware.ini:5: \"enable-foo\" names no radio module (CYRF6936, A7105, CC2500, NRF24L01, "
     "MultiMod): the line is ignored\n"
     "hardware.ini:6: \"has_pa-a7105\": \"yes\" is not a whole number: the line is ignored\n"
     "hardware.ini:7: \"config-cc2500\": \"1FF\" is not a hexadecimal number 0..FF: the line is "
     "ignored\n"
     "hardware.ini:8: unknown key \"weird\" in section [modules] is ignored\n"
     "hardware.ini:10: unknown section [extra]: the line is ignored\n"
     "1 file checked, 8 findings\n"},
};

// The data folder is copied anew for each row, because several rows write the same
// models/model5.ini and some findings depend on other files of the folder, such as the icons in
// modelico/.
TEST(CheckTool, BadFilesGiveTheirMessagesAndLines) {
    for (const BadFile &bad : BAD_FILES) {
        DataFolder folder(DataFolder::SHIPPED);
        folder.write(bad.name, bad.text);
        // The name goes into the shell command without quotes, so names in the table must hold no
        // blanks or shell characters.
        ProgramRun r = check(bad.name);
        EXPECT_EQ(r.output, bad.expected) << bad.name << ":\n" << bad.text;
        // Status 1 is the result for findings of whatever number; a row without findings would
        // fail here and belongs in another test.
        EXPECT_EQ(r.status, 1) << bad.text;
    }
}

// Lines are counted as the file has them, also past a line that the reader splits; the 105th
// mixer section and the 28th layout element are dropped.
TEST(CheckTool, LongLinesAndFullLists) {
    DataFolder folder(DataFolder::SHIPPED);
    std::string text = "name=" + std::string(250, 'x') + "\n[" + std::string(60, 's') + "]\nk=1\n";
    folder.write("models/model5.ini", text);
    ProgramRun r = check("models/model5.ini");
    EXPECT_EQ(r.output,
              "models/model5.ini:1: \"name\": cut to 22 characters: \"xxxxxxxxxxxxxxxxxxxxxx\"\n"
              "models/model5.ini:1: line longer than 198 characters: the rest is read as a line "
              "of its own\n"
              "models/model5.ini:1: line without \"=\" is ignored\n"
              "models/model5.ini:2: section name cut to 49 characters: [" +
                  std::string(49, 's') +
                  "]\n"
                  "models/model5.ini:3: unknown section [" +
                  std::string(49, 's') +
                  "]: the line is ignored\n"
                  "1 file checked, 5 findings\n");

    // A line of exactly 199 characters leaves only its line end for the next piece.
    folder.write("models/model7.ini", "name=M\n; " + std::string(197, 'c') + "\n");
    // The comment line has 2 + 197 = 199 characters. The empty remainder must raise neither the
    // finding for a long line nor the one for a missing "=".
    EXPECT_EQ(check("models/model7.ini").output, "1 file checked, no findings\n");

    std::string mixers = "name=M\n";
    for (int i = 0; i < 105; i++) mixers += "[mixer]\nsrc=AIL\ndest=Ch1\n";
    // Without a template for Ch1 the 104 accepted lines would be reported as well. The section
    // comes after the mixers, so this also needs the checker to judge templates only once the
    // whole file is read.
    mixers += "[channel1]\ntemplate=complex\n";  // a channel that keeps its lines
    folder.write("models/model6.ini", mixers);
    r = check("models/model6.ini");
    // The 105th section starts on line 2 + 104 * 3 = 314.
    EXPECT_EQ(r.output,
              "models/model6.ini:315: more than 104 mixer lines: this one is dropped\n"
              "models/model6.ini:316: \"dest\" is ignored: its mixer section starts no line\n"
              "1 file checked, 2 findings\n");

    // 27 layout elements fit; an empty name is replaced when the model is loaded.
    std::string elems = "name=\n[gui-128x64]\n";
    for (int i = 0; i < 28; i++) elems += "Battery=1,1\n";
    // This replaces the mixer model of the same name; nothing of the former text may show in the
    // next output.
    folder.write("models/model6.ini", elems);
    EXPECT_EQ(check("models/model6.ini").output,
              "models/model6.ini:1: empty \"name\": the model is named Model and its number\n"
              "models/model6.ini:30: more than 27 layout elements: this one is dropped\n"
              "1 file checked, 2 findings\n");
}

// Every file of the shipped data folder reads without a single finding.
TEST(CheckTool, ShippedDataFolderIsClean) {
    // The shipped folder itself is read here, not a copy. That is acceptable because --fix is not
    // given; adding it would let the program rewrite the shipped files.
    const fs::path data = DataFolder::shipped();
    std::string args;
    size_t count = 0;
    for (const char *folder : {"models", "template", "layout"}) {
        // The iteration order is unspecified and subfolders are not entered. The order does not
        // matter, since the expected output holds only the number of files.
        for (const auto &entry : fs::directory_iterator(data / folder)) {
            // Other files in these folders are left out of both the arguments and the count, which
            // have to stay in step.
            if (entry.path().extension() != ".ini") continue;
            // run_program passes the arguments to the shell as they are, so the quotes are added
            // here to keep a path with blanks in one piece.
            args += " '" + entry.path().string() + "'";
            count++;
        }
    }
    // These two are checked only if the shipped folder has them, so that a missing one does not
    // turn into a "cannot be read" result.
    for (const char *file : {"hardware.ini", "tx.ini"}) {
        if (fs::exists(data / file)) {
            args += " '" + (data / file).string() + "'";
            count++;
        }
    }
    // Guards against a wrong or nearly empty folder, where the test would prove little. It also
    // makes the plural "files checked" below right, since a count of 1 is printed as "1 file
    // checked".
    ASSERT_GE(count, 10u);
    ProgramRun r = check(args);
    EXPECT_EQ(r.output, std::to_string(count) + " files checked, no findings\n");
    EXPECT_EQ(r.status, 0);
}

// Follows one model through --fix: findings, backup, rewritten file, and a second check that must
// find nothing. A model without findings comes after it, to show that --fix alone is no reason to
// write.
TEST(CheckTool, FixWritesWhatTheFirmwareSavesAndKeepsTheOldFile) {
    DataFolder folder(DataFolder::SHIPPED);
    // Kept in a variable because the backup is compared with it byte for byte further down.
    const std::string model =
        "name=Fixme\nmixermode=Expert\n[radio]\nprotocol=PPM\n[channel1]\nmax=300\n[bad]\nx=1\n"
        "[gui-128x64]\nModel=1,2\n";
    folder.write("models/model7.ini", model);
    ProgramRun r = check("--fix models/model7.ini");
    // The status tells what was found in the old text, so it is 1 although the file has been
    // repaired by then.
    EXPECT_EQ(r.status, 1);
    // The findings are printed before this message, so it is searched for in the output instead of
    // being compared with the whole.
    EXPECT_NE(r.output.find("models/model7.ini: written as the firmware saves it, the old file "
                            "kept as models/model7.bak\n"),
              std::string::npos)
        << r.output;
    // The backup name has .bak in place of .ini, not behind it.
    EXPECT_EQ(folder.read("models/model7.bak"), model);
    // No temporary file may be left beside the model once the new text is in place.
    EXPECT_FALSE(folder.exists("models/model7.ini.tmp"));
    // The firmware's form: limits clamped, unknown lines gone, the PPM options written out.
    EXPECT_EQ(folder.read("models/model7.ini"),
              "name=Fixme\nmixermode=Advanced\n[radio]\nprotocol=PPM\nnum_channels=6\n"
              "tx_power=150mW\n\n[protocol_opts]\nCenter PW=1100\nDelta PW=400\nNotch PW=400\n"
              "Frame Size=22500\n\n[channel1]\nmax=255\n\n[datalog]\nswitch=None\nrate=1 sec\n"
              "[safety]\n[gui-128x64]\nModel=1,2\n");
    // The saved form has to pass the checker itself, otherwise a second --fix would rewrite the
    // file again.
    r = check("models/model7.ini");
    EXPECT_EQ(r.output, "1 file checked, no findings\n");
    EXPECT_EQ(r.status, 0);

    // A clean file is left as it is, comments and all.
    const std::string clean = "; my model\nname=Clean\n";
    // The comment line makes the difference visible: the saved form expected above is built from
    // values alone, so a rewrite of this file would not give back the same text.
    folder.write("models/model8.ini", clean);
    r = check("--fix models/model8.ini");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(folder.read("models/model8.ini"), clean);
    // A backup would mean that the file was written after all, even if its text happened to be the
    // same.
    EXPECT_FALSE(folder.exists("models/model8.bak"));
}

// Mixer lines of a channel without a line template are dropped by the firmware: the checker
// says so at the line, in line order, and --fix keeps the lines of a channel that has one.
TEST(CheckTool, MixerLinesOfAChannelWithoutTemplate) {
    DataFolder folder(DataFolder::SHIPPED);
    folder.write("models/model7.ini",
                 "name=Mixers\n[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n"
                 "[mixer]\nsrc=ELE\ndest=Ch2\nscalar=300\n[virtchan1]\ntemplate=cyclic1\n"
                 "[mixer]\nsrc=RUD\ndest=Virt1\n");
    ProgramRun r = check("--fix models/model7.ini");
    EXPECT_EQ(r.status, 1);
    // Takes the findings in front of the "written" message. If that message is missing, find gives
    // npos, the whole output is compared and the closing count line makes the test fail.
    EXPECT_EQ(r.output.substr(0, r.output.find("models/model7.ini: written")),
              "models/model7.ini:8: mixer line of Ch2: the channel has no template, the line is "
              "dropped\n"
              "models/model7.ini:10: \"scalar\": 300 is out of range -128..127 and becomes 127\n"
              "models/model7.ini:14: mixer line of Virt1: a cyclic channel has no lines, the line "
              "is dropped\n");
    std::string fixed = folder.read("models/model7.ini");
    EXPECT_NE(fixed.find("[mixer]\nsrc=AIL\ndest=Ch1\n"), std::string::npos) << fixed;
    // Ch2 and Virt1 lose their lines for different reasons, no template and a cyclic template, so
    // both are looked for.
    EXPECT_EQ(fixed.find("dest=Ch2"), std::string::npos) << fixed;
    EXPECT_EQ(fixed.find("dest=Virt1"), std::string::npos) << fixed;
    // With the dropped lines gone from the file, the same check has nothing left to report.
    EXPECT_EQ(check("models/model7.ini").output, "1 file checked, no findings\n");
}

TEST(CheckTool, FixOfTxIniAndOfFilesTheFirmwareNeverWrites) {
    DataFolder folder(DataFolder::SHIPPED);
    // Only mode is out of range (1..4); volume is a good value that has to survive the rewrite.
    folder.write("tx.ini", "mode=9\nvolume=3\n");
    ProgramRun r = check("--fix tx.ini");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(folder.read("tx.bak"), "mode=9\nvolume=3\n");
    std::string fixed = folder.read("tx.ini");
    // rfind with position 0 tests whether the text starts with this. The first three keys were not
    // in the input, and mode=9 has become 4.
    EXPECT_EQ(fixed.rfind("current_model=1\nlanguage=0\nmusic_shutdown=0\nmode=4\n", 0), 0u)
        << fixed;
    EXPECT_NE(fixed.find("\nvolume=3\n"), std::string::npos);
    EXPECT_EQ(check("tx.ini").status, 0);

    const std::string layout = "[gui-128x64]\nGadget=1,2\n";
    folder.write("layout/l.ini", layout);
    r = check("--fix layout/l.ini");
    // The finding is reported as usual and the refusal stands between it and the count line. The
    // old text and the absence of a backup are checked afterwards.
    EXPECT_EQ(r.output,
              "layout/l.ini:2: unknown layout element \"Gadget\": the line is ignored\n"
              "layout/l.ini: not changed: the firmware never writes layout files\n"
              "1 file checked, 1 finding\n");
    EXPECT_EQ(folder.read("layout/l.ini"), layout);
    EXPECT_FALSE(folder.exists("layout/l.bak"));
}

TEST(CheckTool, UnreadableFilesAndBadArguments) {
    DataFolder folder(DataFolder::SHIPPED);
    struct Case {
        const char *args;
        int status;
        const char *output;
    };
    // The second case names a folder, which counts as a file that cannot be read. In the last
    // three the arguments are refused before any file is looked at, so the usage text takes the
    // place of the count line.
    const Case cases[] = {
        {"models/nothere.ini", 2,
         "models/nothere.ini: cannot be read\n0 files checked, no "
         "findings, 1 file not read\n"},
        {"models", 2, "models: cannot be read\n0 files checked, no findings, 1 file not read\n"},
        {"", 2,
         "usage: qaro10-check [--fix] [--kind model|template|layout|tx|hardware] [--data "
         "FOLDER] FILE...\n"},
        {"--kind boat models/model1.ini", 2,
         "qaro10-check: unknown kind \"boat\"\nusage: qaro10-check [--fix] [--kind "
         "model|template|layout|tx|hardware] [--data FOLDER] FILE...\n"},
        {"--fast models/model1.ini", 2,
         "qaro10-check: unknown option \"--fast\"\nusage: qaro10-check [--fix] [--kind "
         "model|template|layout|tx|hardware] [--data FOLDER] FILE...\n"},
    };
    // The cases can share one folder because none of them uses --fix, so no case changes what the
    // next one sees.
    for (const Case &c : cases) {
        ProgramRun r = check(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.output, c.output) << c.args;
    }
}

// A file read as another kind than its name says, and a model whose lines pull in the default
// layout of its data folder.
TEST(CheckTool, KindOptionAndFilesPulledIn) {
    DataFolder folder(DataFolder::SHIPPED);
    folder.write("mine.txt", "mode=2\nname=x\n");
    ProgramRun r = check("--kind tx mine.txt");
    EXPECT_EQ(r.output,
              "mine.txt:2: unknown key \"name\" at the top is ignored\n"
              "1 file checked, 1 finding\n");

    folder.write("layout/default.ini", "[gui-128x64]\nGadget=1,2\n");
    // A model without a layout section takes the default layout, which the line above has just
    // replaced by one with a fault.
    folder.write("models/model5.ini", "name=No layout\n");
    r = check("models/model5.ini");
    // The finding carries the full path of the layout file, not a relative name as for files given
    // as arguments. The pulled-in file adds to the findings but not to the number of files
    // checked.
    EXPECT_EQ(r.output, folder.path("layout/default.ini") +
                            ":2: unknown layout element \"Gadget\": the line is ignored\n"
                            "1 file checked, 1 finding\n");
}
}  // namespace
