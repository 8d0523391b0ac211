// Every row of the XN297 family (and FQ777), in every format, from start through the bind to
// data: the bind state ends, and data frames follow that an XN297 receiver accepts.
#include "tests/protocol/xn297_module_test.h"

namespace {

class Xn297FamilyTest : public Xn297ModuleTest {};

TEST_F(Xn297FamilyTest, EveryRowAndFormatReachesData) {
    struct Row {
        Protocols protocol;
        int formats;
        int format_option;  // which option holds "Format" (-1: none)
        bool xn297;
    } rows[] = {
        {PROTOCOL_BAYANG, 5, 1, true}, {PROTOCOL_CX10, 8, 0, true},  {PROTOCOL_MJXQ, 7, 0, true},
        {PROTOCOL_H8_3D, 4, 0, true},  {PROTOCOL_CG023, 2, 0, true}, {PROTOCOL_GD00X, 1, -1, true},
        {PROTOCOL_FQ777, 1, 0, false},
    };
    for (const auto &row : rows) {
        for (int16_t format = 0; format < row.formats; format++) {
            SCOPED_TRACE(std::string(PROTOCOL_Name(row.protocol)) + " format " +
                         std::to_string(format));
            headless::reset();
            SetUp();
            const bool blue_a = row.protocol == PROTOCOL_CX10 && format == 1;
            const bool plain = row.protocol == PROTOCOL_MJXQ && (format == 3 || format == 4);
            if (blue_a) {
                // The model answers the first bind packet: bound.
                Bytes answer(19, 0);
                answer[9] = 1;
                radio_bus::script_reads(NRF24L01, 0x07, {0x0E, 0x40});
                radio_bus::script_reads(NRF24L01, 0x61, xn297_frames::receive_bytes(answer, 5));
            }
            Model.protocol_opts[row.format_option < 0 ? 7 : row.format_option] = format;
            Model.protocol = row.protocol;
            EXPECT_EQ(PROTOCOL_Info(row.protocol).cmds(PCMD_AUTOBIND), 1);
            PROTOCOL_Init(1);
            EXPECT_NE(PROTOCOL_Binding(), 0u);
            headless::advance_ms(200000);
            EXPECT_EQ(PROTOCOL_Binding(), 0u);
            auto sent = xn297_frames::sent({true, !plain});
            ASSERT_GT(sent.size(), 10u);
            const Sent &last = sent.back();
            if (row.xn297 && !plain) {
                EXPECT_TRUE(last.frame.crc_ok);
                EXPECT_GE(last.frame.payload.size(), 15u);
            }
            EXPECT_GE(last.channel, 0);
            EXPECT_LT(last.channel, 128);
        }
    }
}

}  // namespace
