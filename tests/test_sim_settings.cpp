// The stand-in's settings: what each KVSIM_* variable accepts, and the one
// message that names a value it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "sim/lgpio/setting_table.h"
#include "tests/support/file_text.h"

namespace {

// Clears the settings before and after each test, so neither the caller's environment nor an
// earlier test decides what is read. The tests then set variables one at a time through
// read_with().
class Settings_from_environment : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        // Going by the table means a new row is cleared without a change here. Names that are not
        // in the table are left alone.
        for (const sim::Setting &row : sim::Setting_table) {
            unsetenv(std::string(row.name).c_str());
        }
    }
    // The settings read with one variable set, and what was said on standard error.
    static sim::Settings read_with(const char *name, const std::string &value, std::string &errors) {
        // Replaces a value that is already set. Other variables stay as they are, so a test can
        // set a second one beforehand and have both read.
        setenv(name, value.c_str(), 1);
        testing::internal::CaptureStderr();
        sim::Settings s = sim::read_settings();
        // Replaces what errors held, so after several calls it has only the last one's messages.
        // The capture ends here, and a caller must not have one of its own open, since captures do
        // not nest.
        errors = testing::internal::GetCapturedStderr();
        unsetenv(name);
        return s;
    }
};

// A usable value, and what it sets.
struct Accepted {
    const char *name;
    const char *value;
    // Gets all the settings, so that one case can look at several parts of a value, such as the
    // bus, address and bytes of an I2C entry.
    std::function<bool(const sim::Settings &)> holds;
};

// Each case sets one variable, and must both give the expected setting and print nothing. The
// edges are here too: 18446744073709551615 is the largest 64-bit count, switches are read in
// either case, and an empty value leaves the default without a message.
TEST_F(Settings_from_environment, UsableValuesAreTakenSilently) {
    const std::vector<Accepted> cases = {
        {"KVSIM_PNG", "out/{frame}.png", [](const sim::Settings &s) { return s.png_path == "out/{frame}.png"; }},
        {"KVSIM_PNG_ROTATE", "270", [](const sim::Settings &s) { return s.png_rotate == 270; }},
        {"KVSIM_BUTTONS", "21,20,16:high,0:low",
         [](const sim::Settings &s) {
             // The flag is true only for :high. A plain number and :low both give false.
             return s.buttons == std::vector<sim::Button_line>{{21, false}, {20, false}, {16, true}, {0, false}};
         }},
        {"KVSIM_I2C", "1:0x68=/dev/null,0:104=/dev/null",
         [](const sim::Settings &s) {
             // The address may be hexadecimal or decimal: 0x68 and 104 are the same number.
             // /dev/null reads as an empty file, which is accepted and leaves no bytes.
             return s.i2c_files.size() == 2 && s.i2c_files[0].address == 0x68 && s.i2c_files[1].bus == 0 &&
                    s.i2c_files[1].address == 104 && s.i2c_files[0].bytes.empty();
         }},
        {"KVSIM_SERIAL", "/dev/ttyS0=pty,/dev/ttyUSB0=gps.txt",
         [](const sim::Settings &s) {
             // The word pty is kept as text in the same place as a file name.
             return s.serial_ports == std::vector<sim::Serial_port>{{"/dev/ttyS0", "pty"}, {"/dev/ttyUSB0", "gps.txt"}};
         }},
        {"KVSIM_KEYS", "space=21,A=20,left=5",
         [](const sim::Settings &s) {
             // The key A is stored as a lower-case a.
             return s.keys == std::vector<sim::Key_binding>{{"space", 21}, {"a", 20}, {"left", 5}};
         }},
        {"KVSIM_FRAMES", "1", [](const sim::Settings &s) { return s.exit_after_frames == 1; }},
        {"KVSIM_FRAMES", "18446744073709551615",
         [](const sim::Settings &s) { return s.exit_after_frames == 18446744073709551615ull; }},
        {"KVSIM_SECONDS", "12", [](const sim::Settings &s) { return s.exit_after_seconds == 12; }},
        {"KVSIM_SECONDS", "0.25", [](const sim::Settings &s) { return s.exit_after_seconds == 0.25; }},
        {"KVSIM_SECONDS", "2e1", [](const sim::Settings &s) { return s.exit_after_seconds == 20; }},
        {"KVSIM_VIRTUAL_TIME", "1", [](const sim::Settings &s) { return s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "yes", [](const sim::Settings &s) { return s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "True", [](const sim::Settings &s) { return s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "ON", [](const sim::Settings &s) { return s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "0", [](const sim::Settings &s) { return !s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "no", [](const sim::Settings &s) { return !s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "false", [](const sim::Settings &s) { return !s.virtual_time; }},
        {"KVSIM_VIRTUAL_TIME", "off", [](const sim::Settings &s) { return !s.virtual_time; }},
        {"KVSIM_TRACE", "-", [](const sim::Settings &s) { return s.trace_path == "-"; }},
        {"KVSIM_USAGE", "/tmp/u.txt", [](const sim::Settings &s) { return s.usage_path == "/tmp/u.txt"; }},
        {"KVSIM_MISSING", "gpiochip4,i2c-1",
         [](const sim::Settings &s) { return s.missing == std::vector<std::string>{"gpiochip4", "i2c-1"}; }},
        {"KVSIM_MISSING", "spidev0.1",
         [](const sim::Settings &s) { return s.missing == std::vector<std::string>{"spidev0.1"}; }},
        {"KVSIM_PANEL", "ili9341-240x320", [](const sim::Settings &s) { return s.panel == "ili9341-240x320"; }},
        {"KVSIM_FRAMES", "", [](const sim::Settings &s) { return s.exit_after_frames == 0; }},  // empty: unset
    };
    for (const Accepted &c : cases) {
        std::string errors;
        const sim::Settings s = read_with(c.name, c.value, errors);
        EXPECT_TRUE(c.holds(s)) << c.name << "=" << c.value;
        EXPECT_EQ(errors, "") << c.name << "=" << c.value;
    }
}

// Every unusable value is named in one line and leaves the default.
TEST_F(Settings_from_environment, UnusableValuesAreNamedAndIgnored) {
    struct Refused {
        const char *name;
        const char *value;
        // Null for the one case whose message is too long to write out; the loop then checks only
        // how it starts and that it is one line.
        const char *message;
    };
    // This string and the next must outlive the table, which keeps only their c_str() pointers.
    const std::string long_path(5000, 'a');
    const std::string huge_value(100000, 'x');
    // A count is digits only: a sign or a space on either side is refused. 18446744073709551616 is
    // one past the largest count and is told it is too large, not that it is no number. For
    // buttons, three bad entries still make one message. The escape byte is shown as \x1B, so that
    // printing the message does not send a control sequence to the terminal.
    const Refused cases[] = {
        {"KVSIM_FRAMES", " -3", "kvsim: KVSIM_FRAMES=\" -3\" ignored: use a positive whole number\n"},
        {"KVSIM_FRAMES", "0", "kvsim: KVSIM_FRAMES=\"0\" ignored: use a positive whole number\n"},
        {"KVSIM_FRAMES", "-1", "kvsim: KVSIM_FRAMES=\"-1\" ignored: use a positive whole number\n"},
        {"KVSIM_FRAMES", "+2", "kvsim: KVSIM_FRAMES=\"+2\" ignored: use a positive whole number\n"},
        {"KVSIM_FRAMES", "3 ", "kvsim: KVSIM_FRAMES=\"3 \" ignored: use a positive whole number\n"},
        {"KVSIM_FRAMES", "18446744073709551616",
         "kvsim: KVSIM_FRAMES=\"18446744073709551616\" ignored: too large: use a whole number from 1 to "
         "18446744073709551615\n"},
        {"KVSIM_VCD_FRAMES", "0099999999999999999999",
         "kvsim: KVSIM_VCD_FRAMES=\"0099999999999999999999\" ignored: too large: use a whole number from 1 to "
         "18446744073709551615\n"},
        {"KVSIM_FRAMES", "2x", "kvsim: KVSIM_FRAMES=\"2x\" ignored: use a positive whole number\n"},
        {"KVSIM_BUTTONS", "54,x,21:up",
         "kvsim: KVSIM_BUTTONS=\"54,x,21:up\" ignored: use header lines 0 to 53, each with :high when wired to 3.3 V, "
         "separated by commas\n"},
        {"KVSIM_I2C", "1:0x80=/dev/null",
         "kvsim: KVSIM_I2C=\"1:0x80=/dev/null\" ignored: use BUS:ADDRESS=FILE (address 0x00 to 0x7F), separated by "
         "commas\n"},
        {"KVSIM_I2C", "1:0x68=/nonexistent/rtc.bin",
         "kvsim: KVSIM_I2C=\"1:0x68=/nonexistent/rtc.bin\" ignored: cannot read /nonexistent/rtc.bin: No such file or "
         "directory\n"},
        {"KVSIM_SERIAL", "ttyS0=pty",
         "kvsim: KVSIM_SERIAL=\"ttyS0=pty\" ignored: use DEVICE=pty or DEVICE=FILE, the device a path, separated by "
         "commas\n"},
        {"KVSIM_KEYS", "f1=21",
         "kvsim: KVSIM_KEYS=\"f1=21\" ignored: use KEY=LINE, the key a letter, a digit, space, enter, tab, left, "
         "right, up or down, the line 0 to 53, separated by commas\n"},
        {"KVSIM_SECONDS", "0", "kvsim: KVSIM_SECONDS=\"0\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", "-5", "kvsim: KVSIM_SECONDS=\"-5\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", "inf", "kvsim: KVSIM_SECONDS=\"inf\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", "nan", "kvsim: KVSIM_SECONDS=\"nan\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", "1e999", "kvsim: KVSIM_SECONDS=\"1e999\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", "0x10", "kvsim: KVSIM_SECONDS=\"0x10\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", " 4", "kvsim: KVSIM_SECONDS=\" 4\" ignored: use a positive number of seconds\n"},
        {"KVSIM_SECONDS", "1.2.3", "kvsim: KVSIM_SECONDS=\"1.2.3\" ignored: use a positive number of seconds\n"},
        {"KVSIM_VIRTUAL_TIME", "2",
         "kvsim: KVSIM_VIRTUAL_TIME=\"2\" ignored: use 1 or 0, yes or no, true or false, on or off\n"},
        {"KVSIM_VIRTUAL_TIME", "enabled",
         "kvsim: KVSIM_VIRTUAL_TIME=\"enabled\" ignored: use 1 or 0, yes or no, true or false, on or off\n"},
        {"KVSIM_PNG_ROTATE", "45", "kvsim: KVSIM_PNG_ROTATE=\"45\" ignored: use 0, 90, 180, 270\n"},
        {"KVSIM_PNG_ROTATE", "090", "kvsim: KVSIM_PNG_ROTATE=\"090\" ignored: use 0, 90, 180, 270\n"},
        {"KVSIM_MISSING", "gpiochip1",
         "kvsim: KVSIM_MISSING=\"gpiochip1\" ignored: use gpiochip0, gpiochip4, spidev0.0, spidev0.1, spidev0.1-node or i2c-1, separated by "
         "commas\n"},
        {"KVSIM_PANEL", "st7789-999",
         "kvsim: KVSIM_PANEL=\"st7789-999\" ignored: use st7789-240x320, st7789-240x240, st7789-135x240, "
         "st7789-240x280, st7789-170x320, st7789-172x320, st7735s-128x160, st7735s-80x160, ili9341-240x320, or a "
         "descriptor file (no built-in panel or readable descriptor file of that name: No such file or directory)\n"},
        {"KVSIM_PANEL", "/", "kvsim: KVSIM_PANEL=\"/\" ignored: use st7789-240x320, st7789-240x240, st7789-135x240, "
         "st7789-240x280, st7789-170x320, st7789-172x320, st7735s-128x160, st7735s-80x160, ili9341-240x320, or a "
         "descriptor file (no built-in panel or readable descriptor file of that name: not a regular file)\n"},
        {"KVSIM_TRACE", long_path.c_str(), nullptr},  // checked by its prefix below
        {"KVSIM_FRAMES", "\x1b[2J", "kvsim: KVSIM_FRAMES=\"\\x1B[2J\" ignored: use a positive whole number\n"},
        // A huge value is shown by its first 64 bytes and its length.
        {"KVSIM_FRAMES", huge_value.c_str(),
         "kvsim: KVSIM_FRAMES=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" (100000 bytes) "
         "ignored: use a positive whole number\n"},
    };
    // Default-constructed settings are the reference for what a refused value must leave behind.
    const sim::Settings defaults;
    for (const Refused &c : cases) {
        std::string errors;
        const sim::Settings s = read_with(c.name, c.value, errors);
        if (c.message != nullptr) {
            EXPECT_EQ(errors, c.message);
        } else {
            // rfind with position 0 matches only at the start, so this is a prefix test. On
            // failure just 80 characters are printed, as the message may be very long.
            EXPECT_EQ(errors.rfind(std::string("kvsim: ") + c.name + "=\"aaaa", 0), 0u) << errors.substr(0, 80);
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
        }
        // These are compared in every case, whichever variable was set, so a refusal that
        // disturbed one of the other settings would show as well.
        EXPECT_EQ(s.png_path, defaults.png_path) << c.name;
        EXPECT_EQ(s.png_rotate, defaults.png_rotate) << c.name;
        EXPECT_EQ(s.exit_after_frames, defaults.exit_after_frames) << c.name;
        EXPECT_EQ(s.exit_after_seconds, defaults.exit_after_seconds) << c.name;
        EXPECT_EQ(s.virtual_time, defaults.virtual_time) << c.name;
        EXPECT_EQ(s.trace_path, defaults.trace_path) << c.name;
        EXPECT_TRUE(s.missing.empty()) << c.name;
    }
}

// In a list, the usable entries are kept and each unusable one is named.
TEST_F(Settings_from_environment, MissingDevicesKeepTheKnownOnes) {
    std::string errors;
    // The list has two known names, an empty entry and an unknown one. The empty entry is passed
    // over without a message.
    const sim::Settings s = read_with("KVSIM_MISSING", "spidev0.0,,usb0,gpiochip0", errors);
    // The parentheses keep the comma inside the braces from splitting the macro's arguments. The
    // known names stay in the order given.
    EXPECT_EQ(s.missing, (std::vector<std::string>{"spidev0.0", "gpiochip0"}));
    // Only the entry that was refused is quoted, not the whole value.
    EXPECT_EQ(errors, "kvsim: KVSIM_MISSING=\"usb0\" ignored: use gpiochip0, gpiochip4, spidev0.0, spidev0.1, spidev0.1-node or i2c-1, "
                      "separated by commas\n");
}

// However many names it cannot use, one line names them all.
TEST_F(Settings_from_environment, MissingDevicesUnknownAreOneLine) {
    std::string errors;
    // The unknown names stand around a known one and an empty entry. The message joins just the
    // unknown ones, in their order, with single commas.
    const sim::Settings s = read_with("KVSIM_MISSING", "usb0,i2c-1,usb1,,usb2", errors);
    EXPECT_EQ(s.missing, (std::vector<std::string>{"i2c-1"}));
    EXPECT_EQ(errors, "kvsim: KVSIM_MISSING=\"usb0,usb1,usb2\" ignored: use gpiochip0, gpiochip4, spidev0.0, spidev0.1, spidev0.1-node or i2c-1, "
                      "separated by commas\n");
}

// A KVSIM_ name the stand-in does not read is named with the nearest one it does.
TEST(Settings_names, UnknownNamesGetTheNearestKnownOne) {
    struct Case {
        // A whole NAME=value entry, in the form the environment holds it; the message quotes the
        // name alone.
        const char *entry;
        const char *message;  // empty: nothing said
    };
    // The name is 6 + 100000 = 100006 bytes, the length the message gives. The =1 is not counted.
    const std::string long_name = "KVSIM_" + std::string(100000, 'Z') + "=1";
    // The prefix is matched by case, so kvsim_frames is passed over in silence like PATH. A known
    // name is silent even with an empty value. Odd names are shown as odd values are: control
    // bytes escaped, and a very long name cut short with its length.
    const Case cases[] = {
        {"KVSIM_FRAME=2", "kvsim: \"KVSIM_FRAME\" ignored: not a setting of the stand-in; the nearest one is KVSIM_FRAMES\n"},
        {"KVSIM_PNG_ROTATION=90",
         "kvsim: \"KVSIM_PNG_ROTATION\" ignored: not a setting of the stand-in; the nearest one is KVSIM_PNG_ROTATE\n"},
        {"KVSIM_VIRTUALTIME=1",
         "kvsim: \"KVSIM_VIRTUALTIME\" ignored: not a setting of the stand-in; the nearest one is KVSIM_VIRTUAL_TIME\n"},
        {"KVSIM_TERMINAL=/dev/pts/1",
         "kvsim: \"KVSIM_TERMINAL\" ignored: not a setting of the stand-in; the nearest one is KVSIM_TERM\n"},
        {"KVSIM_\x1b[2J=1",
         "kvsim: \"KVSIM_\\x1B[2J\" ignored: not a setting of the stand-in; the nearest one is KVSIM_I2C\n"},
        {"KVSIM_=", "kvsim: \"KVSIM_\" ignored: not a setting of the stand-in; the nearest one is KVSIM_PNG\n"},
        {long_name.c_str(),
         "kvsim: \"KVSIM_ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ...\" (100006 bytes) ignored: not a "
         "setting of the stand-in; the nearest one is KVSIM_ZOOM\n"},
        {"KVSIM_FRAMES=2", ""},
        {"KVSIM_VCD_FRAMES=", ""},
        {"kvsim_frames=2", ""},  // not a name of the stand-in's
        {"PATH=/usr/bin", ""},
    };
    for (const Case &c : cases) {
        // A null-terminated array in the shape of environ, so names can be tried without touching
        // the process's own environment.
        const char *const environment[] = {c.entry, nullptr};
        testing::internal::CaptureStderr();
        sim::report_unknown_settings(environment);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.entry;
    }
}

// read_settings() names them, each in its own line, and reads the rest as usual.
TEST(Settings_names, ReadSettingsNamesEachUnknownName) {
    // Two unknown names are set beside a known one, to show that they do not keep the known one
    // from being read.
    setenv("KVSIM_FRAME", "2", 1);
    setenv("KVSIM_SECOND", "5", 1);
    setenv("KVSIM_FRAMES", "3", 1);
    testing::internal::CaptureStderr();
    const sim::Settings s = sim::read_settings();
    const std::string said = testing::internal::GetCapturedStderr();
    // Unset before the checks and by hand: this test has no fixture, and the fixture's clear()
    // would not remove the two unknown names, as they are not in the table.
    unsetenv("KVSIM_FRAME");
    unsetenv("KVSIM_SECOND");
    unsetenv("KVSIM_FRAMES");
    EXPECT_EQ(s.exit_after_frames, 3u);
    // Two unknown names, two lines, and none for KVSIM_FRAMES. The count needs an environment with
    // no other unknown KVSIM_ name. The order of the two lines is left open, so each is searched
    // for separately below.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_NE(said.find("\"KVSIM_FRAME\" ignored: not a setting of the stand-in; the nearest one is KVSIM_FRAMES\n"),
              std::string::npos) << said;
    EXPECT_NE(said.find("\"KVSIM_SECOND\" ignored: not a setting of the stand-in; the nearest one is KVSIM_SECONDS\n"),
              std::string::npos) << said;
}

// Every row of the table is read into its own place: a usable value of its kind
// changes that setting from its default and no other (two names of one setting,
// KVSIM_PNG_ROTATE and KVSIM_VIEW_ROTATE, share theirs).
TEST_F(Settings_from_environment, EveryRowOfTheTableIsReadIntoItsPlace) {
    const sim::Settings defaults;
    for (const sim::Setting &row : sim::Setting_table) {
        std::string value;
        // The value has to be usable for its kind and also differ from the default, or the row
        // would seem to change nothing. A new kind needs a case here, as without one the value
        // stays empty.
        switch (row.kind) {
        case sim::Setting_kind::path: value = "/tmp/kvsim-x"; break;
        case sim::Setting_kind::choice: value = std::to_string(row.choices.back()); break;
        case sim::Setting_kind::count: value = "3"; break;
        case sim::Setting_kind::seconds: value = "2.5"; break;
        case sim::Setting_kind::on_off: value = "on"; break;
        case sim::Setting_kind::devices: value = "i2c-1"; break;
        case sim::Setting_kind::buttons: value = "21,16:high"; break;
        // /dev/null can be read as the device's file, so the test needs no file of its own.
        case sim::Setting_kind::i2c: value = "1:0x68=/dev/null"; break;
        case sim::Setting_kind::serial: value = "/dev/ttyS0=pty"; break;
        case sim::Setting_kind::keys: value = "space=21"; break;
        case sim::Setting_kind::panel: value = "st7735s-80x160"; break;
        }
        std::string errors;
        const sim::Settings s = read_with(std::string(row.name).c_str(), value, errors);
        EXPECT_EQ(errors, "") << row.name;
        // changed counts the rows whose setting now differs from its default, names the rows that
        // share this row's field. For KVSIM_FRAMES both are 1; for KVSIM_PNG_ROTATE both are 2,
        // since KVSIM_VIEW_ROTATE points to the same field.
        int changed = 0, names = 0;
        for (const sim::Setting &other : sim::Setting_table) {
            // The field is a variant of pointers to members, and the visitor applies the pointer
            // it holds to both objects. Writing !(a == b) asks no more of the setting types than
            // an == operator.
            const bool differs = std::visit([&](auto field) { return !(s.*field == defaults.*field); }, other.field);
            // Checked in both directions: a row with this field must have changed, and a row with
            // another field must not have.
            EXPECT_EQ(differs, other.field == row.field) << row.name << "=" << value << " and " << other.name;
            changed += differs ? 1 : 0;
            names += other.field == row.field ? 1 : 0;
        }
        EXPECT_EQ(changed, names) << row.name;
        // Catches two rows given the same field by mistake. Without it their counts would still
        // agree with each other, 2 and 2. A new second name for a setting has to be added here.
        EXPECT_EQ(names, row.name == "KVSIM_PNG_ROTATE" || row.name == "KVSIM_VIEW_ROTATE" ? 2 : 1) << row.name;
    }
}

// The views' turn by either name; the newer, KVSIM_VIEW_ROTATE, wins when both
// are set.
TEST_F(Settings_from_environment, TheViewsTurnTakesEitherNameTheNewerOneFirst) {
    std::string errors;
    // read_with() unsets its variable again, so each of these two calls sees one name only.
    EXPECT_EQ(read_with("KVSIM_VIEW_ROTATE", "90", errors).png_rotate, 90);
    EXPECT_EQ(read_with("KVSIM_PNG_ROTATE", "180", errors).png_rotate, 180);
    // Set outside read_with(), so it is still there during the next call and both names are
    // present. TearDown removes it.
    setenv("KVSIM_PNG_ROTATE", "90", 1);
    // The two values differ, so 270 shows which name was used; 90 would mean that the older one
    // won.
    EXPECT_EQ(read_with("KVSIM_VIEW_ROTATE", "270", errors).png_rotate, 270);
    // Holds the last call's messages, so this says that the older name is overridden without a
    // word.
    EXPECT_EQ(errors, "");
}

// The usage text in sim/sim.h is the table's, line for line.
TEST(Settings_names, TheUsageInTheHeaderIsTheTables) {
    const std::string header = File_text(KV_SOURCE_DIR "/sim/sim.h");
    std::string block;
    std::size_t from = 0;
    const std::string usage = sim::setting_usage();
    // Cuts the usage at each newline and puts the comment prefix before each line: "A\nB\n"
    // becomes "//   A\n//   B\n". The step moves from past the newline before it searches again.
    // Text after the last newline would be left out.
    for (std::size_t end = usage.find('\n'); end != std::string::npos; from = end + 1, end = usage.find('\n', from)) {
        block += "//   " + usage.substr(from, end - from) + "\n";
    }
    // The block must appear in one piece, so order and spacing count as well as the words. On
    // failure the text the header needs is printed, ready to be copied in.
    EXPECT_NE(header.find(block), std::string::npos) << "sim/sim.h should list the settings as\n" << block;
}

// Each parser returns an empty optional for text it cannot use, which keeps a switch that is off
// apart from one that cannot be read. Short forms such as y are not taken.
TEST(Settings_parsers, SwitchCountAndSeconds) {
    EXPECT_EQ(sim::parse_switch("Off"), false);
    EXPECT_EQ(sim::parse_switch("YES"), true);
    EXPECT_EQ(sim::parse_switch(""), std::nullopt);
    EXPECT_EQ(sim::parse_switch("y"), std::nullopt);
    // Leading zeros do not make the number octal: 0042 is 42, not 34.
    EXPECT_EQ(sim::parse_count("0042"), 42u);
    EXPECT_EQ(sim::parse_count(""), std::nullopt);
    // Digits are needed on just one side of the point, so .5 is read, but a lone point or an
    // exponent without digits is refused.
    EXPECT_EQ(sim::parse_seconds(".5"), 0.5);
    EXPECT_EQ(sim::parse_seconds("1e-400"), std::nullopt);  // rounds to 0
    EXPECT_EQ(sim::parse_seconds("."), std::nullopt);
    EXPECT_EQ(sim::parse_seconds("3e"), std::nullopt);
}

// The frame number goes in without padding, at each place the token stands.
TEST(Settings_parsers, FramePathNumbersEveryToken) {
    EXPECT_EQ(sim::frame_path("out/f-{frame}.png", 7), "out/f-7.png");
    EXPECT_EQ(sim::frame_path("{frame}-{frame}", 12), "12-12");
    // A path without the token comes back unchanged, so each frame number gives the same path.
    EXPECT_EQ(sim::frame_path("panel.png", 3), "panel.png");
}

}  // namespace
