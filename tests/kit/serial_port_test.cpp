// The serial port on real lines: pseudo-terminals and socket pairs, with both drivers.
#include "kit/caller/fatal.h"
#include "kit/terminal/key_wait.h"
#include "kit/terminal/serial_port.h"
#include "platform/runtime_error.h"
#include "tests/kit/serial_fixture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <tuple>

#include <termios.h>

namespace trevanti {
namespace {

using testing::CallerEnd;
using testing::eventually;
using testing::LineKind;
using testing::SerialFixture;
using namespace std::chrono_literals;

constexpr std::size_t PIECE = 240;

// Every byte value, in a pattern that makes a lost or moved piece show.
std::string pattern(std::size_t n) {
    // Filled with zeros first, then overwritten in place. Multiplying by 7, an odd number, makes
    // each full run of 256 bytes hold every value once, and i / 256 shifts the next run by one:
    // index 0 gives 0, index 256 gives 1793 & 0xFF = 1. A lost run of 256 bytes therefore shows.
    // The pattern repeats only after 65536 bytes.
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return s;
}

// In the telnet protocol byte 255 starts a command, so a 255 in the data travels as two. Other
// bytes go out unchanged.
std::string telnet_wire(std::string_view data) {
    std::string wire;
    for (char c : data) {
        wire += c;
        if (c == '\xFF') wire += c;
    }
    return wire;
}

// In telnet terms: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY. The length of 12 is
// needed because the option number 0 is a zero byte; without it the string would end after 8
// bytes.
const std::string TELNET_OFFERS("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00", 12);

// What the caller's end receives for data sent from the start of the call.
std::string on_wire(LineKind kind, std::string_view data) {
    // The offers go out when the port opens, so they stand ahead of the first data byte even if a
    // test sends nothing until much later.
    return kind == LineKind::Telnet ? TELNET_OFFERS + telnet_wire(data) : std::string(data);
}

// The kit's main flow in a thread of its own while the test plays the caller. Should the test
// stop early, the caller hangs up, so that the main flow stops waiting for the line.
class MainFlow {
  public:
    // The thread starts running inside this constructor, so whatever the body captures must be
    // declared before the MainFlow and so outlive it.
    MainFlow(CallerEnd& caller, std::function<void()> body)
        : caller_(caller), thread_(std::move(body)) {}
    ~MainFlow() {
        // After a normal join() there is nothing left to do and the line stays up. The rest is for
        // a failed ASSERT, which returns from the test early; destroying a thread that is still
        // joinable would end the whole process.
        if (!thread_.joinable()) return;
        // The hang-up has to come before the join: a main flow blocked on a full line would
        // otherwise never return.
        caller_.hang_up();
        thread_.join();
    }
    void join() { thread_.join(); }

  private:
    CallerEnd& caller_;
    std::thread thread_;
};

// More than any pseudo-terminal or socket buffer holds.
constexpr std::size_t LONG_TEXT = 200000;

// Sends text in the pieces the kit's output writes.
void send_in_pieces(kit::SerialPort& port, std::string_view text) {
    // substr shortens the last piece by itself: 200000 bytes make 833 pieces of 240 and one of 80.
    for (std::size_t at = 0; at < text.size(); at += PIECE) port.port_send(text.substr(at, PIECE));
}

using DriverLine = std::tuple<bool, LineKind>; // interrupt driver?, line

class SerialPortBothDrivers : public SerialFixture,
                              public ::testing::WithParamInterface<DriverLine> {
  protected:
    // True selects the interrupt driver; the fixture's connect turns it into use_bios = false.
    bool interrupt() const { return std::get<0>(GetParam()); }
    LineKind kind() const { return std::get<1>(GetParam()); }
};

TEST_P(SerialPortBothDrivers, OutputArrivesWholeAndInOrder) {
    online(kind(), interrupt());
    kit::SerialPort& p = port();
    ASSERT_EQ(k().port, &p);
    EXPECT_EQ(p.interrupt_driver(), interrupt());
    const std::string text = pattern(LONG_TEXT);
    const std::string expected = on_wire(kind(), text);
    // The kit's main flow sends while the caller reads at the same time.
    MainFlow main_flow(*caller, [&] {
        send_in_pieces(p, text);
        p.wait_transmit_empty();
    });
    const std::string got = caller->read_n(expected.size());
    main_flow.join();
    EXPECT_EQ(got.size(), expected.size());
    // Compared as a bool, so that a failure prints the short message and not two strings of 200000
    // bytes.
    EXPECT_TRUE(got == expected) << "output changed on the way";
    EXPECT_EQ(p.transmit_queued(), 0u);
}

TEST_P(SerialPortBothDrivers, ClosingTheOtherSideIsALostCarrierWithinASecond) {
    online(kind(), interrupt());
    kit::SerialPort& p = port();
    EXPECT_TRUE(p.carrier_present());
    caller->hang_up();
    // The loss need not show at the first question, so the test keeps asking for up to a second.
    EXPECT_TRUE(eventually([&] { return !p.carrier_present(); }, 1000ms));
    // With the carrier gone the read returns this marker at once instead of waiting for a byte.
    EXPECT_EQ(p.port_get_byte(), kit::KEY_CARRIER_LOST);
    // Nothing can leave any more, and nothing waits for it.
    p.port_send("gone");
    p.wait_transmit_empty();
}

TEST_P(SerialPortBothDrivers, ByteValue227NeverArrivesAsAKey) {
    kit::Kit& kit = online(kind(), interrupt());
    // The literal is split because b is a hex digit and would be read as part of the \xE3 escape.
    // 0xE3 is 227, the value that also stands for KEY_CARRIER_LOST, so as a key it would look like
    // the end of the call.
    caller->write("a\xE3"
                  "b\r");
    // Read through get_key and not from the port: with the direct driver the port still hands 227
    // over, and it is the key input that skips it.
    EXPECT_EQ(kit::get_key(kit), 'a');
    EXPECT_EQ(kit::get_key(kit), 'b');
    EXPECT_EQ(kit::get_key(kit), '\r');
}

TEST_P(SerialPortBothDrivers, AfterClosingTextStillGoesOutDirectly) {
    kit::Kit& kit = online(kind(), interrupt());
    kit.seams.close_port();
    // Closing switches an interrupt-driven kit over to the direct driver, which needs no queue;
    // for the other half of the parameters use_bios was true from the start.
    EXPECT_TRUE(kit.caller.use_bios);
    EXPECT_FALSE(port().interrupt_driver());
    port().port_send("Fatal Error!");
    const std::string expected = on_wire(kind(), "Fatal Error!");
    EXPECT_EQ(caller->read_n(expected.size()), expected);
}

TEST_P(SerialPortBothDrivers, HangUpSignalReadsAsALostCarrier) {
    online(kind(), interrupt());
    // The handler must be in place before the raise, because the default action of SIGHUP ends the
    // process.
    platform::install_call_signals();
    EXPECT_TRUE(port().carrier_present());
    std::raise(SIGHUP);
    EXPECT_FALSE(port().carrier_present());
    EXPECT_EQ(port().port_get_byte(), kit::KEY_CARRIER_LOST);
    // The hang-up mark belongs to the process and not to this port. Left set, it would make the
    // lines of later tests look dead; cleared, the carrier is back, since the line itself was
    // never closed.
    platform::clear_hangup();
    EXPECT_TRUE(port().carrier_present());
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialPortBothDrivers,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values(LineKind::Pty, LineKind::Socket,
                                                              LineKind::Telnet)),
                         [](const ::testing::TestParamInfo<DriverLine>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so the two parts are simply joined, as in InterruptTelnet.
                             return std::string(std::get<0>(info.param) ? "Interrupt" : "Bios") +
                                    testing::line_name(std::get<1>(info.param));
                         });

class SerialPortInterruptDriver : public SerialFixture,
                                  public ::testing::WithParamInterface<LineKind> {};

// Flow control from the caller's side, in three steps: fill the port's queue by not reading, pause
// it with Ctrl-S and see that bytes stay queued, then resume and check that the two halves
// together make up the whole text.
TEST_P(SerialPortInterruptDriver, CtrlSStopsOutputAndTheNextByteResumesIt) {
    online(GetParam(), true);
    kit::SerialPort& p = port();
    const std::string text = pattern(LONG_TEXT);
    const std::string expected = on_wire(GetParam(), text);
    MainFlow main_flow(*caller, [&] {
        send_in_pieces(p, text);
        p.wait_transmit_empty();
    });
    // The caller does not read until the port's own queue has backed up.
    ASSERT_TRUE(eventually([&] { return p.transmit_queued() > kit::SEND_RESUME_AT; }));
    caller->write("\x13");
    // Reading may begin only once the pause is in force. Earlier reads would make room on the line
    // and let the queue run on.
    ASSERT_TRUE(eventually([&] { return p.output_paused(); }));
    // This empties what the line had already taken before the pause; 200 ms without a byte means
    // that no more is coming.
    std::string got = caller->read_until_quiet(200ms);
    EXPECT_LT(got.size(), expected.size());
    EXPECT_GT(p.transmit_queued(), 0u) << "output went on while paused";
    caller->write("x"); // resumes, and is no key
    // Only the remainder is asked for, as the first part has been read already.
    got += caller->read_n(expected.size() - got.size());
    main_flow.join();
    EXPECT_TRUE(got == expected) << "lost or changed bytes: " << got.size() << " of "
                                 << expected.size();
    // Neither the Ctrl-S nor the x that ended the pause was left behind as input.
    EXPECT_FALSE(p.port_has_byte());
}

TEST_P(SerialPortInterruptDriver, CtrlKDropsTheQueuedOutputAtOnce) {
    kit::Kit& kit = online(GetParam(), true);
    kit::SerialPort& p = port();
    // Both buffers start filled, so that finding them empty at the end proves that the abort
    // cleared them.
    kit.term.typeahead = "12";
    kit.term.command_line = "3;4";
    std::size_t sent = 0;
    MainFlow main_flow(*caller, [&] {
        // Numbered lines until the kit sees the abort.
        for (int n = 0; n < 100000 && kit.term.line_count != kit::ABORT_PENDING; ++n) {
            char line[16];
            // Seven digits, CR and LF make the 9 bytes counted in sent; with the closing zero they
            // fit the 16 of the buffer.
            std::snprintf(line, sizeof line, "%07d\r\n", n);
            p.port_send(line);
            sent += 9;
        }
    });
    ASSERT_TRUE(eventually([&] { return p.transmit_queued() > kit::SEND_RESUME_AT; }));
    // 0x0B is Ctrl-K. The wait above made sure that there is queued output for it to drop.
    caller->write("\x0B");
    // The caller reads nothing yet, so the line stays full and only the drop can empty the
    // queue (a pty may hand the Ctrl-K over after the room that reading would make).
    EXPECT_TRUE(eventually([&] { return p.transmit_queued() <= kit::SEND_RESUME_AT; }))
        << "the queued output was not dropped";
    // Reading makes room on the line again, so a main flow held up in port_send can go on, see the
    // abort and end; the read after the join collects what it sent last.
    std::string got = caller->read_until_quiet(200ms);
    main_flow.join();
    got += caller->read_until_quiet(200ms);
    // The offers are not part of sent, and left in place they would spoil the first line.
    if (GetParam() == LineKind::Telnet) got.erase(0, TELNET_OFFERS.size());
    EXPECT_EQ(kit.term.line_count, kit::ABORT_PENDING);
    EXPECT_EQ(kit.term.typeahead, "");
    EXPECT_EQ(kit.term.command_line, "");
    // At least the queue less the piece the line had already taken was dropped.
    EXPECT_LE(got.size() + 1500, sent) << "the queued output was not dropped";
    // What did arrive is in order; the line cut where the queue was dropped runs into the
    // next one.
    int last = -1, cut_lines = 0;
    // Walks the complete lines only; a tail without CR LF is left out. If the queue was dropped
    // after "00001" and the next line is 0000457, they arrive as "000010000457", which is not
    // seven digits and counts as the one cut line.
    for (std::size_t at = 0, end; (end = got.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = got.substr(at, end - at);
        if (line.size() != 7 || line.find_first_not_of("0123456789") != std::string::npos) {
            ++cut_lines;
            continue;
        }
        const int n = std::stoi(line);
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_LE(cut_lines, 1);
    EXPECT_FALSE(p.port_has_byte()) << "Ctrl-K came in as a key";
}

TEST_P(SerialPortInterruptDriver, ByteValue227IsDroppedOnArrival) {
    online(GetParam(), true);
    caller->write("a\xE3"
                  "b");
    kit::SerialPort& p = port();
    ASSERT_TRUE(eventually([&] { return p.port_has_byte(); }));
    // Taken straight from the port, which shows that this driver filters 227 itself, before the
    // key input sees it.
    EXPECT_EQ(p.port_get_byte(), 'a');
    EXPECT_EQ(p.port_get_byte(), 'b');
}

// No byte pauses output while the kit waits for a key, 255 included; it and the byte after it
// are keys.
TEST_P(SerialPortInterruptDriver, WhileWaitingForAKeyByte255IsAKey) {
    kit::Kit& kit = online(GetParam(), true);
    port().drain();
    // A telnet caller has to double a 255 meant as data, so both forms stand for the same three
    // keys. The literals are split because a and b are hex digits.
    caller->write(GetParam() == LineKind::Telnet ? "\xFF\xFF"
                                                   "ab"
                                                 : "\xFF"
                                                   "ab");
    EXPECT_EQ(kit::get_key(kit), 255);
    EXPECT_EQ(kit::get_key(kit), 'a');
    EXPECT_EQ(kit::get_key(kit), 'b');
    EXPECT_FALSE(port().output_paused());
}

TEST_P(SerialPortInterruptDriver, WhileWaitingForAKeyCtrlSIsAKey) {
    kit::Kit& kit = online(GetParam(), true);
    port().port_send("Command? ");
    port().drain(); // as the key input does before it waits
    // The same byte that pauses queued output in the test above must come through as key 0x13 once
    // the output has been drained.
    caller->write("\x13y");
    EXPECT_EQ(kit::get_key(kit), 0x13);
    EXPECT_EQ(kit::get_key(kit), 'y');
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialPortInterruptDriver,
                         ::testing::Values(LineKind::Pty, LineKind::Socket, LineKind::Telnet),
                         [](const ::testing::TestParamInfo<LineKind>& info) {
                             return testing::line_name(info.param);
                         });

class SerialPortBiosDriver : public SerialFixture,
                             public ::testing::WithParamInterface<LineKind> {};

TEST_P(SerialPortBiosDriver, ControlBytesArriveUnfiltered) {
    kit::Kit& kit = online(GetParam(), false);
    // With the interrupt driver the first three bytes would drop the queue, pause the output and
    // vanish. Here all four are handed over in order.
    caller->write("\x0B\x13\xE3q");
    kit::SerialPort& p = port();
    ASSERT_TRUE(eventually([&] { return p.port_has_byte(); }));
    EXPECT_EQ(p.port_get_byte(), kit::KEY_ABORT);
    EXPECT_EQ(p.port_get_byte(), 0x13);
    // This is the plain byte 0xE3, not a lost line: the q behind it can still be read.
    EXPECT_EQ(p.port_get_byte(), kit::KEY_CARRIER_LOST);
    EXPECT_EQ(p.port_get_byte(), 'q');
    EXPECT_NE(kit.term.line_count, kit::ABORT_PENDING);
    // The Ctrl-S paused nothing.
    p.port_send("still here");
    // The text is 10 bytes long; on a telnet line the 12 bytes of offers come first and are cut
    // off before comparing.
    const std::size_t offers = GetParam() == LineKind::Telnet ? TELNET_OFFERS.size() : 0;
    EXPECT_EQ(caller->read_n(offers + 10).substr(offers), "still here");
}

TEST_P(SerialPortBiosDriver, CtrlKArrivesAsKey11) {
    kit::Kit& kit = online(GetParam(), false);
    caller->write("\x0B");
    EXPECT_EQ(kit::get_key(kit), kit::KEY_ABORT);
}

// The direct driver looks at the line for the carrier on a time basis, not per call (every
// line shown asks): a hang-up counts once 2 ms of the clock have passed.
TEST_P(SerialPortBiosDriver, TheCarrierIsLookedAtEveryTwoMillisecondsOfTheClock) {
    // The last argument selects the test clock, which stands still while the test runs, so the 2
    // ms are exact.
    online(GetParam(), false, true);
    kit::SerialPort& p = port();
    // The first question looks at the line and starts the interval. After 1 ms that answer is
    // still given, although the caller has gone; after 2 ms the line is looked at again.
    EXPECT_TRUE(p.carrier_present());
    caller->hang_up();
    test_clock.advance_ms(1);
    EXPECT_TRUE(p.carrier_present()) << "looked again within 2 ms";
    test_clock.advance_ms(1);
    EXPECT_FALSE(p.carrier_present());
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialPortBiosDriver,
                         ::testing::Values(LineKind::Pty, LineKind::Socket, LineKind::Telnet),
                         [](const ::testing::TestParamInfo<LineKind>& info) {
                             return testing::line_name(info.param);
                         });

class SerialPortTest : public SerialFixture {};

TEST_F(SerialPortTest, TerminalIsRawWhileOpenAndAsFoundAfterClosing) {
    CallerEnd line(LineKind::Pty);
    termios found{};
    ASSERT_EQ(tcgetattr(line.kit_fd, &found), 0);
    // These are the settings a raw terminal has off, switched on here so that both the change on
    // opening and the return on closing can be seen.
    found.c_lflag |= ICANON | ECHO | ISIG;
    found.c_iflag |= ICRNL | IXON;
    found.c_oflag |= OPOST;
    cfsetispeed(&found, B2400);
    cfsetospeed(&found, B2400);
    ASSERT_EQ(tcsetattr(line.kit_fd, TCSANOW, &found), 0);
    // Read back because the terminal may not take over every setting as asked; the later
    // comparison must be with what it really holds.
    ASSERT_EQ(tcgetattr(line.kit_fd, &found), 0);
    env.set("COM1", line.com);
    kit::Kit& kit = make_kit();
    kit.seams.open_port();

    termios open{};
    ASSERT_EQ(tcgetattr(line.kit_fd, &open), 0);
    EXPECT_EQ(open.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(open.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(open.c_oflag & OPOST, 0u);
    // Opening makes the terminal raw but leaves its speed and character size as they were found.
    EXPECT_EQ(cfgetospeed(&open), static_cast<speed_t>(B2400));
    EXPECT_EQ(open.c_cflag & CSIZE, found.c_cflag & CSIZE);

    kit.seams.close_port();
    termios after{};
    ASSERT_EQ(tcgetattr(line.kit_fd, &after), 0);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag);
}

TEST_F(SerialPortTest, DescriptorFlagsAreGivenBack) {
    CallerEnd line(LineKind::Socket);
    const int found = fcntl(line.kit_fd, F_GETFL);
    // The line must start out blocking, or a port that left O_NONBLOCK set would go unnoticed.
    ASSERT_EQ(found & O_NONBLOCK, 0);
    env.set("COM1", line.com);
    kit::Kit& kit = make_kit();
    kit.caller.use_bios = false;
    kit.seams.open_port();
    kit.seams.close_port();
    EXPECT_EQ(fcntl(line.kit_fd, F_GETFL), found);
}

struct AddressCase {
    const char* what;
    int com_port;
    bool local;
    const char* combase; // nullptr: not set
    const char* comirq;
    // 0 when the kit ends up without a port; the test then expects kit.port to be null.
    int port_number;
    // -1 for a local login, no port or a number beyond COM8; 0 for COM5, which has no address. A
    // base may be kept although the port is refused, as for COM6 without an IRQ.
    int base;
    int irq;
};

TEST_F(SerialPortTest, PortAddressesComeFromTheEnvironmentOrTheTable) {
    const AddressCase cases[] = {
        {"COM1 from the table", 1, false, nullptr, nullptr, 1, 0x3F8, 4},
        {"COM2 from the table", 2, false, nullptr, nullptr, 2, 0x2F8, 3},
        {"COM8 from the table", 8, false, nullptr, nullptr, 8, 0x3E8, 5},
        {"decimal COMBASE", 1, false, "1016", "4", 1, 0x3F8, 4},
        {"only the digits count", 1, false, "3F8", "IRQ 7", 1, 38, 7},
        {"a base of 0 takes the table's", 2, false, "0", nullptr, 2, 0x2F8, 3},
        {"COM5 has no address", 5, false, nullptr, nullptr, 0, 0, 0},
        {"COM6 with an address", 6, false, "744", "5", 6, 744, 5},
        {"COM6 without an IRQ", 6, false, "744", nullptr, 0, 744, 0},
        {"local login", 1, true, nullptr, nullptr, 0, -1, 0},
        {"no port configured", 0, false, nullptr, nullptr, 0, -1, 0},
        {"beyond COM8", 9, false, nullptr, nullptr, 0, -1, 0},
    };
    for (const AddressCase& c : cases) {
        CallerEnd line(LineKind::Socket);
        // A fresh environment, so that COMBASE and COMIRQ of the case before do not carry over.
        env = platform::TestEnvironment();
        env.set("COM" + std::to_string(c.com_port), line.com);
        if (c.combase) env.set("COMBASE", c.combase);
        if (c.comirq) env.set("COMIRQ", c.comirq);
        kit::Kit& kit = make_kit();
        // Set after make_kit, which puts in port 1 and no local login, and before open_port, which
        // works from them.
        kit.caller.ComPort = c.com_port;
        kit.caller.LocalLogin = c.local;
        kit.seams.open_port();
        EXPECT_EQ(port().port_number(), c.port_number) << c.what;
        EXPECT_EQ(port().base(), c.base) << c.what;
        EXPECT_EQ(port().irq(), c.irq) << c.what;
        if (c.port_number == 0) {
            // As if local: the kit has no port, and the port answers that nothing is there.
            EXPECT_EQ(kit.port, nullptr) << c.what;
            EXPECT_FALSE(port().carrier_present()) << c.what;
            EXPECT_FALSE(port().port_has_byte()) << c.what;
            port().port_send("nothing");
            EXPECT_EQ(line.read_now(), "") << c.what;
        } else {
            port().port_send("x");
            EXPECT_EQ(line.read_n(1), "x") << c.what;
        }
        // The port has to let go before line closes its descriptors at the end of this pass; the
        // next make_kit would do it too late.
        kit.seams.close_port();
    }
}

TEST(SerialPortDigitsTest, OnlyDigitsFormTheNumber) {
    EXPECT_EQ(kit::digits_value("1016"), 1016);
    EXPECT_EQ(kit::digits_value("3F8"), 38);
    // The x and the E are skipped, not taken as an end: 0, 2 and 8 give 28.
    EXPECT_EQ(kit::digits_value("0x2E8"), 28);
    EXPECT_EQ(kit::digits_value(""), 0);
    // The value is kept to 16 bits: 99999999 wraps to 57599.
    EXPECT_EQ(kit::digits_value("99999999"), static_cast<std::uint16_t>(99999999u));
}

struct HangUpCase {
    const char* connect;
    const char* dte;
    // The least time the hang-up must wait: 5000 ms where the two speeds differ, 2000 ms where
    // they are equal.
    std::uint64_t wait_ms;
};

TEST_F(SerialPortTest, HangUpWaitsForTheOutputAndTheModemThenDropsTheLine) {
    for (const HangUpCase& c :
         {HangUpCase{"14400", "19200", 5000}, HangUpCase{"19200", "19200", 2000},
          HangUpCase{"9600 ", "9600 ", 2000}}) {
        kit::Kit& kit = online(LineKind::Socket, true, true);
        kit.pcboard_sys.set_text(kit::sys::CONNECT_SPEED, c.connect);
        kit.pcboard_sys.set_text(kit::sys::DTE_SPEED, c.dte);
        port().port_send("Thanks for calling");
        // The clock and its total carry over from one pass to the next, so only the difference
        // belongs to this hang-up. No real seconds go by, since the test clock moves when the kit
        // waits.
        const std::uint64_t before = test_clock.slept_ms();
        kit.seams.hang_up();
        const std::uint64_t slept = test_clock.slept_ms() - before;
        EXPECT_GE(slept, c.wait_ms) << c.connect << "/" << c.dte;
        EXPECT_LT(slept, c.wait_ms + 100) << c.connect << "/" << c.dte;
        // Everything queued came before the end of the connection.
        bool ended = false;
        EXPECT_EQ(caller->read_to_end(ended), "Thanks for calling");
        EXPECT_TRUE(ended);
        EXPECT_TRUE(eventually([&] { return !port().carrier_present(); }, 1000ms));
        kit.seams.close_port();
    }
}

// Driver letter P asks to erase the BIOS's echo of each escape sequence from the node's
// screen; nothing echoes one on Linux, so the erasing is left out: it would wipe the prompt.
TEST_F(SerialPortTest, EraseEchoLeavesTheLocalScreenAlone) {
    for (bool erase_echo : {true, false}) {
        kit::Kit& kit = connect(LineKind::Socket, false);
        // Set between connect and open_port, so the port is opened with the choice already made.
        kit.caller.erase_echo = erase_echo;
        kit.seams.open_port();
        console.clear_written();
        const std::string sent = "\x1b[1;31mHello\x1b[0m\x1b[K";
        port().port_send(sent);
        EXPECT_EQ(console.written(), "") << erase_echo;
        EXPECT_EQ(caller->read_n(sent.size()), sent) << erase_echo;
    }
}

TEST_F(SerialPortTest, TelnetNegotiationIsAnsweredAndNeverAKey) {
    for (bool interrupt : {true, false}) {
        kit::Kit& kit = online(LineKind::Telnet, interrupt);
        EXPECT_EQ(caller->read_n(TELNET_OFFERS.size()), TELNET_OFFERS);
        // The caller accepts the echo, offers its window size and sends it as 80 by 24, then
        // types. The length of 23 is needed because of the zero bytes inside.
        caller->write(std::string("\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
                                  "x\r\0y\r\n\xFF\xFF",
                                  23));
        std::string keys;
        for (int i = 0; i < 5; ++i) keys += static_cast<char>(kit::get_key(kit));
        // CR NUL and CR LF each count as one CR, and the doubled 255 as one key, so the 8 bytes
        // typed make 5 keys.
        EXPECT_EQ(keys, "x\ry\r\xFF");
        // The refusal is the only answer: agreeing to the offered echo calls for no reply.
        EXPECT_EQ(caller->read_n(3), "\xFF\xFE\x1F"); // DONT NAWS
        port().port_send("\xFF");
        EXPECT_EQ(caller->read_n(2), "\xFF\xFF");
        kit.seams.close_port();
    }
}

TEST_F(SerialPortTest, StrippedBitSevenWithTheInterruptDriver) {
    kit::Kit& kit = connect(LineKind::Socket, true);
    kit.caller.SevenBit = true;
    kit.seams.open_port();
    // 0xC1 without its top bit is 0x41, the letter A.
    caller->write("\xC1");
    EXPECT_EQ(kit::get_key(kit), 'A');
}

TEST_F(SerialPortTest, ALineThatCannotBeOpenedIsReportedToTheStart) {
    env.set("COM1", dir.file("no-such-device"));
    kit::Kit& kit = make_kit();
    const std::string failure = kit.seams.open_port();
    // The pattern must match the whole text, so the message has to name the port and the path and
    // end with a reason.
    EXPECT_THAT(failure, ::testing::MatchesRegex("Can't open COM1: .*no-such-device: .+"));
    EXPECT_EQ(kit.port, nullptr);
}

} // namespace
} // namespace trevanti
