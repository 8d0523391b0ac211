/*
 * Exercises the reading and writing of model, template and layout files: a test puts INI text into
 * a DataFolder, calls the CONFIG_ functions and checks the global Model, the return code or the
 * text written back. The first tests call the name and number parsers directly, and the later ones
 * go through whole files. Model is shared state: CONFIG_ReadModel refills it, sets the current
 * model number and renews the state that CONFIG_IsModelChanged compares with, so a read has to
 * come before any check for changes. Templates and layouts are applied on top of the Model already
 * in memory.
 */
#include "config/model_file.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/model.h"
#include "config/tx.h"
#include "core/inputs.h"
#include "tests/support/data_folder.h"
#include "tests/support/headless.h"

namespace {
using ModelFileTest = HeadlessTest;

// The parts the writer always writes, for a model without protocol and layout.
const std::string HEAD = "name=M\nmixermode=Advanced\n[radio]\nprotocol=None\n";
// Ends the radio section, blank line included. It is apart from HEAD so that a case can spell out
// its own radio keys and still join the pieces in the order the writer uses.
const std::string RADIO_END = "tx_power=150mW\n\n";
// These sections are written even when they hold nothing but defaults. A case that fills one of
// them cannot append TAIL and has to spell out the whole end of the file itself.
const std::string TAIL = "[datalog]\nswitch=None\nrate=1 sec\n[safety]\n[gui-128x64]\n";

// One full pass through the reader and the writer in slot 1. The file is overwritten in place, so
// the returned text is the writer's and the next call in a loop starts by replacing it. A failed
// write is reported but does not stop the test, and the comparison in the caller then shows the
// old text.
std::string load_and_write(DataFolder &folder, const std::string &text) {
    folder.write("models/model1.ini", text);
    CONFIG_ReadModel(1);
    EXPECT_EQ(CONFIG_WriteModel(1), 1);
    return folder.read("models/model1.ini");
}

// ---- Helpers shared with other readers --------------------------------------------------------

TEST_F(ModelFileTest, SourceNames) {
    // An inverted source carries 0x80 on top of its number, but "!None" stays plain SOURCE_NONE
    // without that bit. Stick positions are aliases of functions, here RIGHT_V for the throttle
    // and LEFT_H for the rudder. Numbered names count from 1, so "ch16" is SRC_CH1 + 15, and
    // "Ch17" is past the end and gives SOURCE_NONE, as unknown or cut-off names do.
    const struct {
        const char *text;
        unsigned src;
    } cases[] = {
        {"AIL", SRC_AIL},         {"!GEAR1", 0x80 | SRC_GEAR1}, {"rud_dr1", SRC_RUD_DR1},
        {"RUD DR0", SRC_RUD_DR0}, {"RIGHT_V", SRC_THR},         {"!left_h", 0x80 | SRC_RUD},
        {"DR", SRC_AIL_DR1},      {"DR0", SRC_AIL_DR0},         {"GEAR", SRC_GEAR1},
        {"ch16", SRC_CH1 + 15},   {"Virt3", SRC_VIRT1 + 2},     {"PPM8", SRC_PPM1 + 7},
        {"None", SOURCE_NONE},    {"!None", SOURCE_NONE},       {"", SOURCE_NONE},
        {"Ch17", SOURCE_NONE},    {"AILX", SOURCE_NONE},        {"!", SOURCE_NONE},
    };
    for (const auto &c : cases) EXPECT_EQ(get_source(c.text), c.src) << c.text;
}

// get_button returns 0 for a name it does not know, and a name without its sign, such as "TRIMLV",
// is not completed to one of the two buttons. The loose comparison ignores case and treats space
// and underscore as equal; a hyphen stays different from an underscore, and a prefix is no match.
TEST_F(ModelFileTest, ButtonsAndLooseComparison) {
    EXPECT_EQ(get_button("trimlv+"), 2u);
    EXPECT_EQ(get_button("EXIT"), 18u);
    EXPECT_EQ(get_button("TRIMLV"), 0u);
    EXPECT_EQ(mapstrcasecmp("RUD DR", "rud_dr"), 0);
    EXPECT_EQ(mapstrcasecmp("1 sec", "1_SEC"), 0);
    EXPECT_NE(mapstrcasecmp("GEAR", "GEAR1"), 0);
    EXPECT_NE(mapstrcasecmp("A-B", "A_B"), 0);
    EXPECT_NE(mapstrcasecmp("", "x"), 0);
}

TEST_F(ModelFileTest, IntegerLists) {
    // Values are clamped to the kind: -150 becomes -127 in LIST_S8, not -128, and -5 becomes 0 in
    // LIST_U8. A minus anywhere in an item negates it, so "1-0" is -10 and a lone "-" is 0. Empty
    // items take no slot. Parsing stops at a foreign character or after count values: in
    // "10,20x,30" the 20 is discarded because an x follows it, and rest points at that x, behind
    // the digits.
    const struct {
        const char *text;
        IntListKind kind;
        int count;
        std::vector<int> want;
        const char *rest;
    } cases[] = {
        {"-150,20,abc,40", LIST_S8, 13, {-127, 20}, "abc,40"},
        {"300,-5,7", LIST_U8, 13, {255, 0, 7}, ""},
        {"1-0,-,5", LIST_S8, 13, {-10, 0, 5}, ""},
        {"10,20,Timer1", LIST_S16, 2, {10, 20}, "Timer1"},
        {"10,20", LIST_S16, 2, {10, 20}, ""},
        {"10,20x,30", LIST_S16, 5, {10}, "x,30"},
        {"1,,2", LIST_S8, 13, {1, 2}, ""},
        {"", LIST_S8, 13, {}, ""},
        {"70000,-99999999999999999999", LIST_S16, 2, {32767, -32768}, ""},
        {"1,2,3,4", LIST_S8, 2, {1, 2}, "3,4"},
    };
    for (const auto &c : cases) {
        // Thirteen elements match the largest count in the table. There is one buffer for each
        // element type, because the parser gets a void pointer and picks the element width from
        // the kind; a wrong pairing would misread the values.
        int16_t values[13] = {};
        int8_t s8[13] = {};
        uint8_t u8[13] = {};
        void *out = c.kind == LIST_S16  ? static_cast<void *>(values)
                    : c.kind == LIST_S8 ? static_cast<void *>(s8)
                                        : static_cast<void *>(u8);
        const char *rest = nullptr;
        int n = parse_int_list(c.text, out, c.count, c.kind, &rest);
        // This has to be an assertion that ends the test, since the loop below indexes want by n
        // and would run past its end if the parser returned more values than expected.
        ASSERT_EQ(n, static_cast<int>(c.want.size())) << c.text;
        for (int i = 0; i < n; i++) {
            int got = c.kind == LIST_S16 ? values[i] : c.kind == LIST_S8 ? s8[i] : u8[i];
            EXPECT_EQ(got, c.want[i]) << c.text << " #" << i;
        }
        // The rest pointer is what lets a caller go on with a trailing name, as in "10,20,Timer1",
        // where the two numbers are taken and "Timer1" is left with its comma already skipped.
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
}

TEST_F(ModelFileTest, IconsAndModelTypes) {
    // The shipped files are needed because the icon lookup depends on which bitmaps exist. With no
    // icon set, the model type chooses the picture; a set icon wins over the type; and a set icon
    // whose file is missing gives media/noicon.bmp, not the picture of the type.
    DataFolder folder(DataFolder::SHIPPED);
    EXPECT_EQ(CONFIG_ParseModelType("PLANE"), 1u);
    EXPECT_EQ(CONFIG_ParseModelType("multi"), 2u);
    EXPECT_EQ(CONFIG_ParseModelType("boat"), 0u);
    Model.type = MODELTYPE_MULTI;
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/multi.bmp");
    CONFIG_ParseIconName(Model.icon, "glider.bmp");
    EXPECT_STREQ(Model.icon, "modelico/glider.bmp");
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/glider.bmp");
    CONFIG_ParseIconName(Model.icon, "gone.bmp");
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "media/noicon.bmp");
    EXPECT_STREQ(CONFIG_GetIcon(7), "modelico/heli.bmp");
}

// ---- Reading and writing, section by section --------------------------------------------------

TEST_F(ModelFileTest, ANamedDefaultModelWritesOnlyTheFixedParts) {
    // An empty folder keeps shipped defaults, such as a default layout, from adding elements to
    // the text that is compared.
    DataFolder folder(DataFolder::EMPTY);
    EXPECT_EQ(load_and_write(folder, "name=M\n"), HEAD + RADIO_END + TAIL);
}

// Files as the writer writes them read back to the same text.
TEST_F(ModelFileTest, CanonicalSectionsRoundTrip) {
    // The comparison is exact, so these texts also fix the order of sections and keys, the
    // spelling of names and the places of blank lines. A key added to the writer, or moved in it,
    // has to be added or moved here too.
    const std::string cases[] = {
        // top level
        "name=A very long name xx\npermanent_timer=4000000000\nmixermode=Standard\n"
        "icon=glider.bmp\ntype=plane\n[radio]\nprotocol=None\n" +
            RADIO_END + TAIL,
        // radio keys
        "name=M\nmixermode=Advanced\n[radio]\nprotocol=QARO\nnum_channels=8\nfixed_id=4000000000\n"
        "ground_level=77\ntx_power=10mW\n\n[protocol_opts]\nTelemetry=Off\n\n" +
            TAIL,
        "name=M\nmixermode=Advanced\n[radio]\nprotocol=WFLY\nnum_channels=9\ntx_power=100uW\n\n"
        "[protocol_opts]\n"
        "Freq-Fine=-120\n\n" +
            TAIL,
        // a channel with every limit key, its lines and a line without trims
        HEAD + RADIO_END +
            "[channel2]\nreverse=1\nsafetysw=!GEAR1\nsafetyval=-100\nmax=120\nspeed=10\n"
            "scalar=90\nscalar-=80\nsubtrim=-15\nfailsafe=-50\nmin=-100\ntemplate=complex\n"
            "[mixer]\nsrc=ELE\ndest=Ch2\nswitch=!RUD DR1\nscalar=-80\noffset=5\nusetrim=0\n"
            "muxtype=add\ncurvetype=5point\npoints=-100,-50,0,50,100\nsmooth=1\n"
            "[mixer]\nsrc=THR\ndest=Ch2\ncurvetype=expo\npoints=30,-20\n\n" +
            TAIL,
        // lines without a channel section, virtual channels
        HEAD + RADIO_END +
            "[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\ncurvetype=fixed\n\n"
            "[virtchan1]\nname=Mix\ntemplate=simple\n[mixer]\nsrc=Ch1\ndest=Virt1\n\n"
            "[virtchan3]\ntemplate=complex\n" +
            TAIL,
        // trainer input in the two map encodings
        HEAD + RADIO_END +
            "[ppm-in]\nmode=channel\nnum_channels=6\nswitch=GEAR1\ncenterpw=1500\n"
            "deltapw=400\nmap1=Ch3\nmap2=Ch1\n\n" +
            TAIL,
        HEAD + RADIO_END +
            "[ppm-in]\nmode=stick\nnum_channels=4\nswitch=None\ncenterpw=1520\ndeltapw=450\n"
            "map1=!ELE\nmap3=Ch3\n\n" +
            TAIL,
        HEAD + RADIO_END + "[ppm-in]\nmode=extend\nnum_channels=8\ncenterpw=1500\ndeltapw=400\n\n" +
            TAIL,
        // trims, swash, timers
        HEAD + RADIO_END +
            "[trim1]\nsrc=LEFT_V\npos=TRIMLV+\nneg=TRIMLV-\nstep=5\nswitch=FMODE\n"
            "value=1,-2,3,0,0,127\n[trim4]\nsrc=!AUX4\n[trim10]\nsrc=Ch5\nstep=192\n"
            "[swash]\ntype=120X\nele_inv=1\ncol_inv=1\nail_mix=50\ncol_mix=100\n"
            "[timer1]\nsrc=THR\n[timer2]\ntype=countdown\nsrc=GEAR1\nresetsrc=!MIX2\ntime=300\n"
            "[timer4]\ntype=permanent\nval=123456\n" +
            TAIL,
        // telemetry alarms, logger selection, safety
        HEAD + RADIO_END +
            "[telemalarm1]\nsource=Volt1\nabove=1\nvalue=110\n[telemalarm6]\nsource=RPM2\n"
            "value=-3\n[datalog]\nswitch=!GEAR0\nrate=30 sec\nsource=Timer1\nsource=TelemV2\n"
            "source=THR\nsource=Ch4\n[safety]\nAuto=min\nGEAR1=max\nCh3=zero\n[gui-128x64]\n",
        // layout elements of every kind and quick pages
        HEAD + RADIO_END +
            "[datalog]\nswitch=None\nrate=1 sec\n[safety]\n[gui-128x64]\n"
            "Big-box=2,10,Timer2\nSmall-box=60,10,TelemRPM1\nSmall-box=60,22,Ch3\n"
            "Small-box=60,34,Virt2\nToggle=1,40,1,2,3,MIX\nToggle=10,40,4,5,0,GEAR\n"
            "Bargraph=100,20,Ch1\nV-trim=120,8,2\nH-trim=30,58,1\nModel=40,20\n"
            "Battery=100,1\nTxPower=70,1\nquickpage1=Mixer\nquickpage3=Channel monitor\n",
    };
    // All cases go through the same slot and the same Model. This works because a read starts from
    // defaults: if it did not, the permanent_timer of the first case would turn up in the text of
    // the second.
    DataFolder folder(DataFolder::EMPTY);
    for (const auto &text : cases) EXPECT_EQ(load_and_write(folder, text), text);
}

// What the reader accepts beyond the canonical form, and how it is written back.
TEST_F(ModelFileTest, ReaderNormalises) {
    // Two results to trace: "min=100" is written as -100, because the lower limit is kept negative
    // whatever the sign in the file. "points=-150,20,abc,40" gives -127,20,0: the first value is
    // clamped, the list ends at "abc", and the third point of the 3point curve keeps its zero.
    const struct {
        std::string body;  // after the top level and the radio section
        std::string written;
    } cases[] = {
        // defaults are not written; usetrim=1 never is; names compared loosely or by case
        {"[channel3]\nmax=150\nscalar=100\nmin=150\nfailsafe=off\ntemplate=NONE\n", ""},
        {"[CHANNEL3]\nmin=100\ntemplate=SIMPLE\n[MIXER]\nSRC=rud_dr1\nDEST=ch3\nusetrim=1\n"
         "curvetype=3POINT\npoints=-150,20,abc,40\n",
         "[channel3]\nmin=-100\ntemplate=simple\n[mixer]\nsrc=RUD DR1\ndest=Ch3\n"
         "curvetype=3point\npoints=-127,20,0\n\n"},
        // a failsafe switched off again is not written
        {"[channel1]\nfailsafe=20\nfailsafe=OFF\nreverse=0\n", ""},
        // curve points only as far as the kind has them; smoothing only with a curve
        {"[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\npoints=1,2,3\nsmooth=1\n"
         "muxtype=bogus\n",
         "[channel1]\ntemplate=simple\n[mixer]\nsrc=AIL\ndest=Ch1\n\n"},
        // positional stick names in and out, the alias "DR" for a trim source
        {"[trim2]\nsrc=ELE\nswitch=gear\n[trim3]\nsrc=DR\nvalue=0,0,0,0,0,0\n",
         "[trim2]\nsrc=LEFT_V\nswitch=GEAR\n[trim3]\nsrc=AIL DR1\n"},
        // "map" before "mode" is read in the mode of its time
        {"[ppm-in]\nmode=Channel\nnum_channels=70\nmap1=AIL\nmap2=Virt1\n",
         "[ppm-in]\nmode=channel\nnum_channels=6\nswitch=None\ncenterpw=1500\ndeltapw=400\n"
         "map2=Virt1\n\n"},
        // swash bits are only set; zero leaves them
        {"[swash]\ntype=140\nail_inv=1\nail_inv=0\nele_mix=60\n", "[swash]\ntype=140\nail_inv=1\n"},
        // a stopwatch writes no time, a countdown no value
        {"[timer3]\ntype=STOPWATCH\nsrc=AIL\ntime=5\nval=9\n[timer4]\ntype=cntdn-prop\nval=7\n",
         "[timer3]\nsrc=AIL\n[timer4]\ntype=cntdn-prop\n"},
    };
    DataFolder folder(DataFolder::EMPTY);
    for (const auto &c : cases) {
        // The same fixed front is put before the body and before the expected text, so a
        // difference can come only from the section under test. An empty written field means that
        // the body left nothing but defaults.
        std::string out = load_and_write(folder, HEAD + RADIO_END + c.body);
        EXPECT_EQ(out, HEAD + RADIO_END + c.written + TAIL) << c.body;
    }
}

// A channel count from a file stays within what the protocol carries (the registry row's
// count where the module is not built in); none given is the protocol's default.
TEST_F(ModelFileTest, ChannelCountWithinTheProtocol) {
    // A count of 0 is treated as not given, so QARO falls back to 8, while 20, 13 and 255 are cut
    // to its 12. The keys may come in either order: "num_channels=12" before the protocol must not
    // be replaced by the default of 8. With no protocol a given count is still bounded, 200
    // becoming 16.
    const struct {
        const char *radio;
        unsigned channels;
    } cases[] = {
        {"protocol=QARO\nnum_channels=20\n", 12},
        {"protocol=QARO\nnum_channels=13\n", 12},
        {"protocol=QARO\nnum_channels=255\n", 12},
        {"num_channels=12\nprotocol=QARO\n", 12},
        {"protocol=QARO\nnum_channels=1\n", 1},
        {"protocol=QARO\n", 8},
        {"protocol=QARO\nnum_channels=0\n", 8},
        {"protocol=DSMX\nnum_channels=20\n", 12},
        {"protocol=DSMX\n", 7},
        {"protocol=USBHID\nnum_channels=16\n", 12},
        {"protocol=Hubsan4\nnum_channels=3\n", 3},
        {"num_channels=200\n", 16},
        {"", 0},  // no protocol: nothing is sent
    };
    DataFolder folder(DataFolder::EMPTY);
    for (const auto &c : cases) {
        folder.write("models/model1.ini", std::string("[radio]\n") + c.radio);
        CONFIG_ReadModel(1);
        EXPECT_EQ(Model.num_channels, c.channels) << c.radio;
    }
    // A template that brings a radio section.
    CONFIG_ReadModel(1);
    // The last model read had no protocol and 0 channels, so the 12 found here comes from the
    // template, whose 20 passes through the same bound as a count in a model file.
    folder.write("template/t.ini", "[radio]\nprotocol=QARO\nnum_channels=20\n");
    ASSERT_EQ(CONFIG_ReadTemplate("t.ini"), 1);
    EXPECT_EQ(Model.num_channels, 12);
}

TEST_F(ModelFileTest, ProtocolOptionsByName) {
    DataFolder folder(DataFolder::EMPTY);
    // Option names are looked up among the options of the protocol chosen so far, so the protocol
    // line has to come before the options that are meant to count. Names and values are compared
    // loosely, which is why "F.Log_filter=ON" sets index 3, and the unknown value "maybe" leaves
    // OrangeRx at 0.
    folder.write("models/model1.ini",
                 "[protocol_opts]\nTelemetry=On\n[radio]\nprotocol=dsmx\ntx_power=3MW\n"
                 "[protocol_opts]\nTELEMETRY=on\norangerx=maybe\nF.Log_filter=ON\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.protocol_opts[0], 1);
    EXPECT_EQ(Model.protocol_opts[1], 0);
    EXPECT_EQ(Model.protocol_opts[3], 1);
    EXPECT_EQ(CONFIG_WriteModel(1), 1);
    // The search text runs from the radio section to the start of the datalog section, so an extra
    // or missing option would break the match. Options that were not given are written too, with
    // their value for 0, and the channel count appears as the protocol's default of 7.
    EXPECT_NE(folder.read("models/model1.ini")
                  .find("[radio]\nprotocol=DSMX\nnum_channels=7\ntx_power=3mW\n\n[protocol_opts]\n"
                        "Telemetry=On\n"
                        "OrangeRx=No\nHighSpeed=Off\nF.Log filter=On\n\n[datalog]"),
              std::string::npos);

    // The loose comparison equates an underscore with a space, not with nothing, so "High_Speed"
    // does not match "HighSpeed". The unknown option makes the template return 0.
    folder.write("template/t.ini", "[radio]\nprotocol=DSMX\n[protocol_opts]\nHigh_Speed=On\n");
    EXPECT_EQ(CONFIG_ReadTemplate("t.ini"), 0);  // no such option
    folder.write("models/model1.ini", "[radio]\nprotocol=NoSuchRadio\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.protocol, 0u);
}

TEST_F(ModelFileTest, PpmMapEncodings) {
    DataFolder folder(DataFolder::EMPTY);
    // ppm_map holds different things in the two modes. In channel mode it is a channel index
    // counted from 0, so Ch3 is 2, and a source that is no channel, such as THR, becomes -1. In
    // stick mode it is the source number itself, so code that reads the map has to look at the
    // mode first.
    folder.write("models/model1.ini", "[ppm-in]\nmode=channel\nmap1=Ch3\nmap2=THR\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.ppm_map[0], 2);
    EXPECT_EQ(Model.ppm_map[1], -1);
    folder.write("models/model1.ini", "[ppm-in]\nmode=stick\nmap1=Ch3\nmap2=THR\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.ppm_map[0], SRC_CH1 + 2);
    EXPECT_EQ(Model.ppm_map[1], SRC_THR);
}

// Error lines only show as the result of applying a template.
TEST_F(ModelFileTest, ErrorLines) {
    // A section number above the range is skipped without an error, while 0 or a missing number is
    // one. An unknown mixer source is tolerated along with the lines that belong to it, but a
    // mixer key before any src is not. A layout for another screen size is passed over whole,
    // whereas an unknown element in the gui-128x64 section counts as an error.
    const struct {
        const char *text;
        bool accepted;
    } cases[] = {
        {"[channel17]\nreverse=1\n[trim11]\nsrc=AIL\n[timer5]\nsrc=AIL\n", true},
        {"[channel0]\nreverse=1\n", false},
        {"[channel]\nreverse=1\n", false},
        {"[trim0]\nsrc=AIL\n", false},
        {"[timer0]\nsrc=AIL\n", false},
        {"[telemalarm0]\nvalue=1\n", false},
        {"[telemalarm1]\nsource=NoSuchValue\n", false},
        {"[channel1]\nbogus=1\n", false},
        {"[mixer]\nscalar=50\n", false},  // no line started yet
        {"[mixer]\nsrc=NoSuch\nscalar=50\n", true},
        {"template=Plane\nautomap=0\ntype=multi\n", true},
        {"type=boat\n", false},
        {"[safety]\nGEAR1=sometimes\n", false},
        {"[safety]\nNoSuch=max\n", false},
        {"[safety_extra]\nauto=max\n", true},
        {"[datalog]\nwhatever=1\nsource=NoSuch\n", true},
        {"[gui-320x240]\nSmall-box=1,2,Timer1\nanything=1\n", true},
        {"[gui-128x64]\nSparkle=1,2\n", false},
        {"[nowhere]\nkey=1\n", false},
        {"[protocol_opts]\nanything=1\n", true},
    };
    DataFolder folder(DataFolder::EMPTY);
    for (const auto &c : cases) {
        folder.write("template/t.ini", c.text);
        // CONFIG_ReadTemplate returns 1 only if no line was in error. CONFIG_ReadModel is no use
        // for this check, as it returns 1 even for files full of unreadable lines.
        EXPECT_EQ(CONFIG_ReadTemplate("t.ini"), c.accepted ? 1 : 0) << c.text;
    }
}

TEST_F(ModelFileTest, MixerLinesBeyondTheListAreDropped) {
    std::string text = "[channel1]\ntemplate=complex\n";
    for (int i = 0; i < 300; i++) {
        text += "[mixer]\nsrc=AIL\ndest=Ch1\nscalar=" + std::to_string(i % 100) + "\n";
    }
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model1.ini", text);
    CONFIG_ReadModel(1);
    for (int i = 0; i < NUM_MIXERS; i++) EXPECT_EQ(Model.mixers[i].scalar, i % 100) << i;
}

TEST_F(ModelFileTest, UnknownMixerSourceLeavesTheLineBeforeAlone) {
    DataFolder folder(DataFolder::EMPTY);
    // A mixer line begins at its src key and the keys after it go to that line. When the source is
    // unknown, the following dest and scalar have to be swallowed, or the 70 would replace the 40
    // of the line before. The third line has a known source, but Ch17 does not exist, so slot 1
    // ends up empty.
    folder.write("models/model1.ini",
                 "[channel1]\ntemplate=complex\n[mixer]\nsrc=AIL\ndest=Ch1\nscalar=40\n"
                 "[mixer]\nsrc=Nonsense\ndest=Ch5\nscalar=70\n[mixer]\nsrc=ELE\ndest=Ch17\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.mixers[0].src, SRC_AIL);
    EXPECT_EQ(Model.mixers[0].dest, 0);
    EXPECT_EQ(Model.mixers[0].scalar, 40);
    EXPECT_EQ(Model.mixers[1].src, SOURCE_NONE);  // no channel: the line is gone
}

TEST_F(ModelFileTest, LayoutElements) {
    DataFolder folder(DataFolder::EMPTY);
    std::string text = "[gui-128x64]\n";
    // Dropped lines use up no slot, so the elements that remain move together: the bar takes slot
    // 1, the two trims 2 and 3, the box at 8,8 slot 4. An element with a bad source or trim number
    // is kept with source 0, while one with too few numbers is dropped.
    text +=
        "Small-box=1,2\n"         // no source name: a box showing nothing
        "Big-box=1\n"             // one number: dropped
        "Toggle=5,5,1,2,GEAR\n"   // four numbers: dropped
        "bargraph=9,9,FMODE2\n"   // below the channels: none
        "v-TRIM=3,4\n"            // no trim number
        "H-trim=6,7,11\n"         // no such trim
        "Small-box=8,8,FMODE2\n"  // a switch is no box source
        "Small-box=0,0,Ch1\n"     // (0, 0) is a free slot: taken by the next one
        "Battery=50,60\n"
        "quickpage5=Mixer\n"  // no such slot
        "quickpage2=trims\n";
    // The x value counts up from 20, so an element tells which Model line it came from. The list
    // is filled to its last slot and the lines left over must not replace what is there.
    for (int i = 0; i < 30; i++) text += "Model=" + std::to_string(i + 20) + ",1\n";
    folder.write("layout/x.ini", text);
    // The result is 0 because some lines were in error, yet the good ones have been applied. A
    // return of 0 therefore does not mean that Model is unchanged.
    EXPECT_EQ(CONFIG_ReadLayout("layout/x.ini"), 0);
    const struct {
        unsigned x, y, type, src;
    } want[] = {
        {1, 2, ELEM_SMALLBOX, 0}, {9, 9, ELEM_BAR, 0},      {3, 4, ELEM_VTRIM, 0},
        {6, 7, ELEM_HTRIM, 0},    {8, 8, ELEM_SMALLBOX, 0}, {50, 60, ELEM_BATTERY, 0},
    };
    for (unsigned i = 0; i < std::size(want); i++) {
        EXPECT_EQ(Model.elem[i].x, want[i].x) << i;
        EXPECT_EQ(Model.elem[i].y, want[i].y) << i;
        EXPECT_EQ(Model.elem[i].type, want[i].type) << i;
        EXPECT_EQ(Model.elem[i].src, want[i].src) << i;
    }
    EXPECT_EQ(Model.elem[NUM_ELEMS - 1].type, ELEM_MODELICO);
    // The first Model line goes to slot 6, right after the six elements in want, with x = 20. Slot
    // s then holds 20 + s - 6, which for the last slot is the value expected here.
    EXPECT_EQ(Model.elem[NUM_ELEMS - 1].x, 20u + NUM_ELEMS - 1 - std::size(want));
    // Quick pages are stored as page numbers, 18 for the trims page, with slot 1 of the file at
    // index 0. The name is matched without regard to case.
    EXPECT_EQ(Model.quickpage[1], 18);
    EXPECT_EQ(Model.quickpage[0], 0);

    folder.write("layout/ok.ini",
                 "name=Ok\n[gui-128x64]\nModel=1,1\nquickpage1=Timers\n[other]\n"
                 "quickpage2=Datalog\nscalar=1\n");  // lines of no layout do not count
    // The new layout replaces the old one: slot 1, filled before, is free again. The quickpage2
    // line stands under [other] and still sets its slot to 19, while the scalar line there is
    // passed over without an error.
    EXPECT_EQ(CONFIG_ReadLayout("layout/ok.ini"), 1);
    EXPECT_EQ(Model.elem[1].x, 0u);
    EXPECT_EQ(Model.quickpage[0], 15);
    EXPECT_EQ(Model.quickpage[1], 19);
}

TEST_F(ModelFileTest, MissingLayoutTakesTheDefaultLayout) {
    DataFolder folder(DataFolder::EMPTY);
    // The default layout is a fallback for a model file without a layout section, not a base to
    // build on. Once the model has its own section, TxPower is in slot 0 and the Battery of the
    // default does not show up behind it.
    folder.write("layout/default.ini", "[gui-128x64]\nBattery=90,1\n");
    folder.write("models/model2.ini", "name=Two\n");
    CONFIG_ReadModel(2);
    EXPECT_EQ(Model.elem[0].type, ELEM_BATTERY);
    folder.write("models/model2.ini", "name=Two\n[gui-128x64]\nTxPower=3,3\n");
    CONFIG_ReadModel(2);
    EXPECT_EQ(Model.elem[0].type, ELEM_TXPOWER);
    EXPECT_EQ(Model.elem[1].x, 0u);
}

// ---- Outside input ----------------------------------------------------------------------------

TEST_F(ModelFileTest, IconValuesStayInTheIconFolder) {
    // A value with a path separator, a parent folder or too many characters is refused whole, not
    // cut down to something usable. The icon then stays empty, and the picture for the model type
    // is used.
    const char *bad[] = {"../tx.ini",       "..", "a/b.bmp", "/etc/passwd", "x\\y.bmp",
                         "toolongname.bmp", ""};
    DataFolder folder(DataFolder::SHIPPED);
    for (const char *icon : bad) {
        folder.write("models/model1.ini", std::string("type=plane\nicon=") + icon + "\n");
        CONFIG_ReadModel(1);
        EXPECT_STREQ(Model.icon, "") << icon;
        EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/plane.bmp") << icon;
    }
    // A plain file name still passes, so the cases above are not refused merely because icons fail
    // to load.
    folder.write("models/model1.ini", "icon=car.bmp\n");
    CONFIG_ReadModel(1);
    EXPECT_STREQ(CONFIG_GetCurrentIcon(), "modelico/car.bmp");
}

TEST_F(ModelFileTest, TemplateAndLayoutPathsStayInTheirFolders) {
    DataFolder folder(DataFolder::EMPTY);
    // The file exists and holds a valid layout, so a result of 0 below comes from the refused path
    // and not from a missing or faulty file. The element at x = 0 confirms that nothing was
    // applied before the refusal.
    folder.write("models/model1.ini", "[gui-128x64]\nModel=1,1\n");
    EXPECT_EQ(CONFIG_ReadTemplate("../models/model1.ini"), 0);
    EXPECT_EQ(CONFIG_ReadLayout("../qaro10/models/model1.ini"), 0);
    EXPECT_EQ(CONFIG_ReadLayout(folder.path("models/model1.ini").c_str()), 0);
    EXPECT_EQ(Model.elem[0].x, 0u);
    EXPECT_EQ(CONFIG_ReadLayout("models/model1.ini"), 1);  // another model's layout
    EXPECT_EQ(Model.elem[0].x, 1u);
}

TEST_F(ModelFileTest, NamesAreCutAfterTwentyTwoCharacters) {
    const std::string name23 = "ABCDEFGHIJKLMNOPQRSTUVW";
    DataFolder folder(DataFolder::EMPTY);
    // One length below the limit, one at it and one above: 22 letters are kept in full, and of 23
    // the final W is lost. Model.name thus needs room for 22 characters and the terminator.
    for (size_t len : {21u, 22u, 23u}) {
        folder.write("models/model1.ini", "name=" + name23.substr(0, len) + "\n");
        ASSERT_EQ(CONFIG_ReadModel(1), 1);
        EXPECT_EQ(std::string(Model.name), name23.substr(0, std::min<size_t>(len, 22))) << len;
    }
}

TEST_F(ModelFileTest, HostileFilesReadWithoutHarm) {
    std::string garbage;
    // 7919 is odd, so each run of 256 steps yields every byte value once, in scattered order. NUL
    // bytes, line ends, brackets and equals signs all reach the parser.
    for (int i = 0; i < 4096; i++) garbage += static_cast<char>((i * 7919) % 256);
    std::string long_lines = "name=" + std::string(1000, 'n') +
                             "\n[mixer]\nsrc=" + std::string(1000, '!') +
                             "\npoints=" + std::string(1000, '9') + "\n[" + std::string(1000, 's') +
                             "]\n" + std::string(1000, '=') + "\n";
    // The second text has names, values and a section title of 1000 characters, which must not
    // overrun fixed buffers. The third is made of malformed brackets and lines without a key or a
    // value.
    const std::string files[] = {garbage, long_lines, "[[[\n]]]\n=\n==\n[]\n[x]\nkey\n"};
    DataFolder folder(DataFolder::EMPTY);
    for (const auto &text : files) {
        folder.write("models/model1.ini", text);
        EXPECT_EQ(CONFIG_ReadModel(1), 1);
        EXPECT_LE(std::strlen(Model.name), 22u);
        EXPECT_EQ(CONFIG_WriteModel(1), 1);
        // The first output may differ from the input in any way, but reading it and writing it
        // again must give the same text. Whatever the reader took from such a file is thus
        // something the writer can express.
        std::string written = folder.read("models/model1.ini");
        CONFIG_ReadModel(1);
        EXPECT_EQ(CONFIG_WriteModel(1), 1);
        EXPECT_EQ(folder.read("models/model1.ini"), written);
    }
}

// ---- Change detection and saving --------------------------------------------------------------

TEST_F(ModelFileTest, AnyChangedByteCountsAsChanged) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model1.ini", "name=Kept\n");
    CONFIG_ReadModel(1);
    EXPECT_EQ(CONFIG_IsModelChanged(), 0u);
    auto *bytes = reinterpret_cast<uint8_t *>(&Model);
    // The first byte, one inside the mixers, the start of the layout and the last byte: a check
    // that left out an end of the structure or one of these arrays would miss a change here.
    const size_t offsets[] = {0, offsetof(ModelData, mixers) + 7, offsetof(ModelData, elem),
                              sizeof(Model) - 1};
    for (size_t off : offsets) {
        // Flipping the bit twice restores the byte, and the answer goes back to 0. Change is found
        // by comparing with the state at the last read and is not a flag that stays set.
        bytes[off] ^= 0x01;
        EXPECT_EQ(CONFIG_IsModelChanged(), 1u) << off;
        bytes[off] ^= 0x01;
        EXPECT_EQ(CONFIG_IsModelChanged(), 0u) << off;
    }
}

TEST_F(ModelFileTest, SavesOnlyWhenChanged) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model3.ini", "name=Three\n# a comment the writer does not keep\n");
    CONFIG_ReadModel(3);
    EXPECT_EQ(CONFIG_GetCurrentModel(), 3u);
    CONFIG_SaveModelIfNeeded();
    // The comment line serves as a marker: the writer would have lost it, so finding it proves
    // that the file was not rewritten.
    EXPECT_NE(folder.read("models/model3.ini").find("# a comment"), std::string::npos);
    Model.limits[0].subtrim = 5;
    CONFIG_SaveModelIfNeeded();
    EXPECT_NE(folder.read("models/model3.ini").find("[channel1]\nsubtrim=5\n"), std::string::npos);
    // Saving does not renew the state that changes are compared with, so a further
    // CONFIG_SaveModelIfNeeded would write the file once more.
    EXPECT_EQ(CONFIG_IsModelChanged(), 1u);  // until read again
    CONFIG_ReadModel(3);
    EXPECT_EQ(CONFIG_IsModelChanged(), 0u);
    EXPECT_EQ(Model.limits[0].subtrim, 5);
}

TEST_F(ModelFileTest, AnEmptyNameIsFilledInAndSavedAgain) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model4.ini", "name=\n");
    // The name is filled in after the state for comparison has been taken, so the model counts as
    // changed and the next save stores the new name. A missing file goes the same way, which is
    // how model5.ini comes into being below.
    CONFIG_ReadModel(4);
    EXPECT_STREQ(Model.name, "Model4");
    EXPECT_EQ(CONFIG_IsModelChanged(), 1u);
    CONFIG_ReadModel(5);  // no file at all
    EXPECT_STREQ(Model.name, "Model5");
    EXPECT_EQ(CONFIG_IsModelChanged(), 1u);
    CONFIG_SaveModelIfNeeded();
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the name line.
    EXPECT_EQ(folder.read("models/model5.ini").rfind("name=Model5\n", 0), 0u);
}

TEST_F(ModelFileTest, ResetLoadsTheDefaultModelUnderTheCurrentNumber) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/default.ini", "name=Model2\n[channel1]\nreverse=1\n");
    folder.write("models/model2.ini", "name=Mine\n");
    CONFIG_ReadModel(2);
    CONFIG_ResetModel();
    EXPECT_EQ(CONFIG_GetCurrentModel(), 2u);
    EXPECT_STREQ(Model.name, "Model2");
    EXPECT_EQ(Model.limits[0].flags & CH_REVERSE, CH_REVERSE);
    // The name set after the default is read is "Model2" again, so no byte differs from what was
    // read. For model 3 below, the same default has its name changed to "Model3", and that
    // difference alone makes the model count as changed.
    EXPECT_EQ(CONFIG_IsModelChanged(), 0u);  // the default was read under this very name
    folder.write("models/model3.ini", "name=Other\n");
    CONFIG_ReadModel(3);
    CONFIG_ResetModel();
    EXPECT_STREQ(Model.name, "Model3");
    EXPECT_EQ(CONFIG_IsModelChanged(), 1u);
}

TEST_F(ModelFileTest, AFailedSaveKeepsTheOldFile) {
    DataFolder folder(DataFolder::EMPTY);
    const std::string old = "name=Old\n[channel1]\nreverse=1\n";
    folder.write("models/model1.ini", old);
    CONFIG_ReadModel(1);
    // The model now differs from the file, so the old text found after a failed write cannot be
    // mistaken for a successful one.
    std::strcpy(Model.name, "New");

    // The file beside it cannot be created (a folder is in the way; root may write anywhere).
    std::filesystem::create_directory(folder.path("models/model1.tmp"));
    // The new text goes to the .tmp name first, so a failure to create that file leaves the model
    // file untouched.
    EXPECT_EQ(CONFIG_WriteModel(1), 0);
    EXPECT_EQ(folder.read("models/model1.ini"), old);
    EXPECT_EQ(CONFIG_IsModelChanged(), 1u);
    std::filesystem::remove(folder.path("models/model1.tmp"));

    // The disk fills up in the middle of the text.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // The fixed front of the text, with the name "New", is 66 bytes long, so the limit of 64 is
    // hit partway through. Only the soft limit is lowered: the hard one stays, so the old value
    // can be set again without special rights.
    rlimit small = {64, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
    int result = CONFIG_WriteModel(1);
    // The limit holds for the whole process, test output to a file included, so it is lifted
    // before any result is checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(folder.read("models/model1.ini"), old);
    EXPECT_FALSE(folder.exists("models/model1.tmp"));

    // No folder to write into.
    folder.remove("models");
    EXPECT_EQ(CONFIG_WriteModel(1), 0);
    // A save that fails leaves the change pending, so a later attempt still sees something to
    // write.
    CONFIG_SaveModelIfNeeded();
    EXPECT_EQ(CONFIG_IsModelChanged(), 1u);
}

// A model file of which the reader takes nothing (another encoding, a binary file) is the
// user's all the same: reading it changes nothing to save, and a save that replaces it anyway
// keeps the old file beside it as .bak first, once.
TEST_F(ModelFileTest, AFileThatGivesNothingIsKept) {
    std::string utf16 = "\xff\xfe";
    // Each character is followed by a zero byte, as in little-endian UTF-16. The text would be a
    // valid model in a plain encoding, but no line of it matches a known key here.
    for (char c : std::string("name=Mine\n[channel1]\nreverse=1\n")) utf16 += {c, '\0'};
    // The literal is split after \x7f because the E of "ELF" is a hex digit and would be read as
    // part of the escape.
    const char elf[] =
        "\x7f"
        "ELF\x02\x01\x01\0\0\0\x03\0\x3e\0\n=\xff\n";
    // The length is given explicitly because the data contains zero bytes, at which a plain string
    // conversion would stop. One is taken off for the terminator of the literal.
    std::string binary(elf, sizeof elf - 1);
    for (const std::string &old : {utf16, binary}) {
        // A new folder for each file, so that the backup left by the first one does not count as
        // the backup of the second.
        DataFolder folder(DataFolder::EMPTY);
        folder.write("models/model2.ini", old);
        CONFIG_ReadModel(2);
        // The missing name is filled in here as well, but in contrast to an empty name in a
        // readable file this does not count as a change. Otherwise merely selecting the model
        // would replace the user's file.
        EXPECT_STREQ(Model.name, "Model2");
        EXPECT_EQ(CONFIG_IsModelChanged(), 0u);
        CONFIG_SaveModelIfNeeded();
        EXPECT_EQ(folder.read("models/model2.ini"), old);
        EXPECT_FALSE(folder.exists("models/model2.bak"));

        // A folder under the backup's name makes the backup impossible. The save must then give up
        // before it touches the model file.
        std::filesystem::create_directory(folder.path("models/model2.bak"));
        Model.limits[0].subtrim = 5;
        EXPECT_EQ(CONFIG_WriteModel(2), 0) << "no backup, no save";
        EXPECT_EQ(folder.read("models/model2.ini"), old);
        std::filesystem::remove(folder.path("models/model2.bak"));

        CONFIG_SaveModelIfNeeded();
        EXPECT_EQ(folder.read("models/model2.bak"), old);
        EXPECT_NE(folder.read("models/model2.ini").find("[channel1]\nsubtrim=5\n"),
                  std::string::npos);
        // By now the file on disk is the writer's own text. A second backup would overwrite the
        // user's original with it, so this save must leave the .bak file as it is.
        Model.limits[0].subtrim = 6;
        CONFIG_SaveModelIfNeeded();
        EXPECT_EQ(folder.read("models/model2.bak"), old) << "the backup is not our own text";
    }

    // A reset of such a model replaces the same file: it is kept too.
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/model3.ini", binary);
    // Resetting loads other content under the same number, so the need for a backup found by this
    // read has to outlast the reset and still apply at the save.
    CONFIG_ReadModel(3);
    CONFIG_ResetModel();
    CONFIG_SaveModelIfNeeded();
    EXPECT_EQ(folder.read("models/model3.bak"), binary);
    EXPECT_EQ(folder.read("models/model3.ini").rfind("name=Model3\n", 0), 0u);
}

TEST_F(ModelFileTest, NothingIsSavedBeforeAModelWasRead) {
    DataFolder folder(DataFolder::EMPTY);
    folder.write("models/default.ini", "name=Default\n");
    std::memset(&Model, 0, sizeof Model);  // as at start-up, before loading
    // With number 0 and a zeroed Model there is nothing that belongs to a file. A save at this
    // point must neither overwrite the default model nor create a model 1 out of zeros.
    Transmitter.current_model = 0;
    CONFIG_SaveModelIfNeeded();
    EXPECT_EQ(folder.read("models/default.ini"), "name=Default\n");
    EXPECT_FALSE(folder.exists("models/model1.ini"));
}

// ---- Templates --------------------------------------------------------------------------------

TEST_F(ModelFileTest, TemplateReplacesOnlyTheMixing) {
    DataFolder folder(DataFolder::EMPTY);
    // The model sets something in each group to be checked: name, limits and layout, which a
    // template keeps, and mixer lines, channel templates, trims and swash, which it clears.
    folder.write("models/model1.ini",
                 "name=Keep\n[channel2]\nmax=110\ntemplate=simple\n[mixer]\nsrc=ELE\ndest=Ch2\n"
                 "[trim1]\nsrc=AIL\n[swash]\ntype=120\n[gui-128x64]\nModel=5,5\n");
    CONFIG_ReadModel(1);
    folder.write("template/plane.ini",
                 "template=Plane\n[channel1]\ntemplate=expo_dr\n[mixer]\nsrc=AIL\ndest=Ch1\n");
    EXPECT_EQ(CONFIG_ReadTemplate("plane.ini"), 1);
    EXPECT_STREQ(Model.name, "Keep");
    EXPECT_EQ(Model.limits[1].max, 110);
    EXPECT_EQ(Model.elem[0].x, 5u);
    EXPECT_EQ(Model.templates[0], MIXERTEMPLATE_EXPO_DR);
    // The template file does not mention channel 2, yet its mixing is gone: the old lines are
    // cleared first, not merged with the new ones. Its limit of 110 stays, since limits are not
    // part of the mixing.
    EXPECT_EQ(Model.templates[1], MIXERTEMPLATE_NONE);
    EXPECT_EQ(Model.mixers[0].src, SRC_AIL);
    EXPECT_EQ(Model.mixers[1].src, SOURCE_NONE);
    EXPECT_EQ(Model.trims[0].src, SOURCE_NONE);
    EXPECT_EQ(Model.swash_type, SWASH_TYPE_NONE);
    EXPECT_EQ(CONFIG_ReadTemplate("missing.ini"), 0);
}
}  // namespace

namespace {
TEST_F(ModelFileTest, AutomapMovesTheChannelsToTheProtocolsOrder) {
    DataFolder folder(DataFolder::EMPTY);
    const std::string body =
        "[radio]\nprotocol=DSMX\n[channel1]\nreverse=1\ntemplate=simple\n"
        "[mixer]\nsrc=ELE\ndest=Ch1\n[timer1]\nsrc=Ch1\n";
    folder.write("models/model1.ini", "automap=1\n" + body);
    CONFIG_ReadModel(1);
    // Channel 1 of the order E-A-T-R-G carries the elevator, which this protocol wants on 3.
    EXPECT_EQ(Model.mixers[0].dest, 2);
    EXPECT_EQ(Model.limits[2].flags & CH_REVERSE, CH_REVERSE);
    EXPECT_EQ(Model.timer[0].src, SRC_CH1 + 2);
    // The same body without the automap line keeps the elevator on channel 1, so reordering
    // happens on request and not merely because the protocol has another order.
    folder.write("models/model1.ini", body);
    CONFIG_ReadModel(1);
    EXPECT_EQ(Model.mixers[0].dest, 0);
}
}  // namespace
