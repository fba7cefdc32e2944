/*
 * Gives script texts to ParseScript and checks the steps or the error that come back; nothing is
 * executed. Each line that is neither blank nor a comment becomes one Step, and the verb decides
 * which of its fields carry meaning. Line numbers start at 1 and count blank and comment lines
 * too. One bad line means no steps at all, just an error that begins with that line's number and a
 * colon.
 */
#include "sim/script/script.h"

#include <gtest/gtest.h>

namespace simscript
{
namespace
{

TEST(Script, EveryCommandReadsItsArguments)
{
    std::string error;
    const auto steps = ParseScript("# the main board\n"
                                   "\n"
                                   "tap 799 479\n"
                                   "  press 10 20\n"
                                   "move 30 40\n"
                                   "release\n"
                                   "key enter\n"
                                   "keydown F5\n"
                                   "keyup Knob\n"
                                   "knob ccw 3\n"
                                   "knob cw\n"
                                   "wait 1500\n"
                                   "wait-text \"Connect success!!!\"\n"
                                   "wait-text \"say \\\"hi\\\"\" 5 6 2000\n"
                                   "wait-text \"x\" 700\n"
                                   "expect-text \"Welcome to K750_FCT !\" 20 458\n"
                                   "expect-pixel 0 0 #00ff80\n"
                                   "expect-pixel 1 1 0xFFFFFF\n"
                                   "shot main_menu-1\n"
                                   "fault module-eeprom-stuck-page=3 on\n"
                                   "fault sd-card-removed off\n"
                                   "temp -12.5\n"
                                   "temp-ramp 20 55 0.5\n"
                                   "power-cut\n"
                                   "power-cut 40\n"
                                   "wait-pixel 690 90 #295D9C 60000\n"
                                   "quit\n",
                                   error);
    ASSERT_TRUE(steps) << error;
    // Of the 27 lines the comment and the blank one give no step, which leaves 25, so s[i] comes
    // from line i + 3.
    ASSERT_EQ(steps->size(), 25u);
    const std::vector<Step> &s = *steps;
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[0].verb, Verb::Tap);
    EXPECT_EQ(s[0].x, 799u);
    EXPECT_EQ(s[0].y, 479u);
    // source keeps the line as written, with its leading spaces, although the parser skips them.
    EXPECT_EQ(s[1].source, "  press 10 20");
    EXPECT_EQ(s[4].key, 13u);
    EXPECT_EQ(s[5].key, 6u);
    EXPECT_EQ(s[6].key, 17u);
    EXPECT_FALSE(s[7].clockwise);
    EXPECT_EQ(s[7].steps, 3u);
    // A knob line without a count means one step.
    EXPECT_EQ(s[8].steps, 1u);
    EXPECT_EQ(s[9].ms, 1500u);
    EXPECT_EQ(s[10].text, "Connect success!!!");
    EXPECT_FALSE(s[10].has_position);
    // How many numbers follow the text decides what they mean: none leaves the default time-out, a
    // single one is the time-out (700), and three are x, y and time-out (5 6 2000).
    EXPECT_EQ(s[10].ms, kDefaultTextTimeoutMs);
    EXPECT_EQ(s[11].text, "say \"hi\"");
    EXPECT_TRUE(s[11].has_position);
    EXPECT_EQ(s[11].ms, 2000u);
    EXPECT_EQ(s[12].ms, 700u);
    EXPECT_FALSE(s[12].has_position);
    EXPECT_EQ(s[13].x, 20u);
    // With two numbers after the text they are the position.
    EXPECT_EQ(s[14].colour, 0x00ff80u);
    // The # and 0x prefixes are both read as hexadecimal, with digits in either case.
    EXPECT_EQ(s[15].colour, 0xffffffu);
    EXPECT_EQ(s[16].text, "main_menu-1");
    EXPECT_EQ(s[17].text, "module-eeprom-stuck-page=3");
    EXPECT_TRUE(s[17].on);
    EXPECT_FALSE(s[18].on);
    EXPECT_EQ(s[19].thermal, "-12.5");
    // The three numbers are joined into the ramp:FROM:TO:RATE form of a thermal setting and kept
    // as text, as the plain temperature above is.
    EXPECT_EQ(s[20].thermal, "ramp:20:55:0.5");
    EXPECT_EQ(s[21].verb, Verb::PowerCut);
    // No count is stored as 0. The two cannot be confused, because a written power-cut 0 is a
    // syntax error.
    EXPECT_EQ(s[21].operations, 0u) << "at once";
    EXPECT_EQ(s[22].operations, 40u);
    EXPECT_EQ(s[23].verb, Verb::WaitPixel);
    EXPECT_EQ(s[23].colour, 0x295d9cu);
    EXPECT_EQ(s[23].ms, 60000u);
    EXPECT_EQ(s[24].verb, Verb::Quit);
}

// A comment runs from a word starting with '#' to the end of its line,
// after a step too; a colour after a step and a '#' inside a text are not
// comments.
TEST(Script, CommentsMayFollowAStepAndHoldAnything)
{
    std::string error;
    const auto steps = ParseScript("# the \"Auto\" button: say \"hi\n"
                                   "tap 240 210     # the main-board icon\n"
                                   "wait-text \"#1 of 3\" 20 458 60000 # connect\n"
                                   "expect-pixel 1 2 #00FF80 #green\n"
                                   "quit#not a comment: part of the word\n",
                                   error);
    EXPECT_FALSE(steps);
    // The number 5 also shows that the four lines before it were accepted. In the last line the #
    // does not start a word, so the whole of quit#not is taken as the command and refused.
    EXPECT_EQ(error.rfind("5: ", 0), 0u) << error;

    // The same four lines, now with an empty comment after quit and no newline at the end of the
    // text; both are allowed.
    const auto good = ParseScript("# the \"Auto\" button: say \"hi\n"
                                  "tap 240 210     # the main-board icon\n"
                                  "wait-text \"#1 of 3\" 20 458 60000 # connect\n"
                                  "expect-pixel 1 2 #00FF80 #green\n"
                                  "quit #",
                                  error);
    ASSERT_TRUE(good) << error;
    ASSERT_EQ(good->size(), 4u);
    EXPECT_EQ((*good)[0].x, 240u);
    EXPECT_EQ((*good)[1].text, "#1 of 3");
    EXPECT_EQ((*good)[1].ms, 60000u);
    EXPECT_EQ((*good)[2].colour, 0x00ff80u);
    EXPECT_EQ((*good)[3].verb, Verb::Quit);
}

// The first bad line is named, whatever comes after it.
TEST(Script, ASyntaxErrorNamesItsLine)
{
    // Each row pairs one bad line with a fragment of the reason it must give. The position rows
    // lie just outside the 800 by 480 screen, whose last pixel, 799 479, is accepted in the first
    // test. Zero is refused for knob steps, time-outs, ramp rates and power-cut counts. A lone
    // number after expect-text is left over and so "unexpected", whereas wait-text reads it as a
    // time-out.
    const struct {
        const char *line;
        const char *reason;
    } cases[] = {
        {"tapp 1 2", "not a script command"},
        {"tap 1", "position"},
        {"tap 800 0", "position"},
        {"tap 1 480", "position"},
        {"tap -1 2", "position"},
        {"tap 1 2 3", "unexpected"},
        {"press x y", "position"},
        {"release now", "unexpected"},
        {"key F6", "expected a key"},
        {"keydown", "expected a key"},
        {"knob left", "cw or ccw"},
        {"knob cw 0", "steps"},
        {"wait", "milliseconds"},
        {"wait 1.5", "milliseconds"},
        {"wait-text Ready", "double quotes"},
        {"wait-text \"\"", "double quotes"},
        {"wait-text \"Ready", "closing quote"},
        {"wait-text \"Ready\" 1 2 0", "time-out"},
        {"expect-text \"Ready\" 5", "unexpected"},
        {"expect-pixel 1 2 red", "colour"},
        {"expect-pixel 1 2 #12345", "colour"},
        {"shot ../escape", "shot name"},
        {"shot", "shot name"},
        {"fault gremlins on", "fault name"},
        {"fault sensor-absent maybe", "on or off"},
        {"temp warm", "degrees"},
        {"temp 500", "temperature"},
        {"temp-ramp 20 55", "FROM TO RATE"},
        {"temp-ramp 20 55 0", "temperature"},
        {"power-cut 0", "bus operations"},
        {"wait-pixel 1 2 #123456 0", "time-out"},
        {"wait-pixel 1 2", "colour"},
        {"power-cut soon", "bus operations"},
        {"power-cut 5 6", "unexpected"},
        {"\"quit\"", "not a script command"},
    };
    for (const auto &c : cases) {
        std::string error;
        const std::string text = std::string("wait 1\n# fine so far\n") + c.line + "\nbogus\n";
        EXPECT_FALSE(ParseScript(text, error)) << c.line;
        // rfind with position 0 can match only at the start, so this tests the prefix; the 3 must
        // not merely appear somewhere in the message.
        EXPECT_EQ(error.rfind("3: ", 0), 0u) << c.line << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    }
}

} // namespace
} // namespace simscript
