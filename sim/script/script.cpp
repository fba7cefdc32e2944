/*
 * Turns script text into a list of Steps, one for each line that is not blank or a comment.
 * LoadScript reads the file and passes it to ParseScript, which splits each line with Tokenize and
 * gives the words to ParseStep. ParseStep looks up the verb in kVerbs and runs its reader, which
 * takes words in order through Arguments and fills in the Step. The first bad line ends the parse,
 * and its number is put before the message on the way out.
 */
#include "sim/script/script.h"

#include "sim/input/key_names.h"
#include "sim/station/fault_table.h"
#include "sim/station/thermal_setting.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace simscript
{
namespace
{

constexpr unsigned kScreenWidth = 800;
constexpr unsigned kScreenHeight = 480;

struct Token {
    std::string text;
    // Kept because the quotes are gone from `text`: it lets a reader tell the text "10" from the
    // number 10.
    bool quoted = false;
};

// Exactly '#' and six hex digits; #fff or #12345678 in a script line begins a comment instead.
bool IsColour(const std::string &word)
{
    return word.size() == 7 && word[0] == '#' &&
           word.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// Words separated by blanks, and double-quoted texts (\" and \\ inside).
// A word starting with '#' begins a comment that runs to the end of the
// line, unless it follows a step and is a colour (#RRGGBB); a '#' inside
// a quoted text is text.
bool Tokenize(const std::string &line, std::vector<Token> &tokens, std::string &error)
{
    size_t i = 0;
    while (i < line.size()) {
        if (isspace(static_cast<unsigned char>(line[i]))) {
            i++;
            continue;
        }
        if (line[i] == '#') {
            // Only a '#' at the start of a word gets here; one inside a word, as in a#b, is part
            // of it. After a step, a comment whose first word looks like #123456 is taken as an
            // argument, so a verb that wants no colour refuses the line.
            const size_t end = line.find_first_of(" \t\r\n\v\f", i);
            if (tokens.empty() || !IsColour(line.substr(i, end - i)))
                return true;
        }
        Token token;
        if (line[i] == '"') {
            token.quoted = true;
            for (i++; i < line.size() && line[i] != '"'; i++) {
                // The backslash is dropped and the next character taken as it is, so \n gives the
                // letter n. A backslash that ends the line is kept, and the line then fails for
                // want of a closing quote.
                if (line[i] == '\\' && i + 1 < line.size())
                    i++;
                token.text += line[i];
            }
            if (i >= line.size()) {
                error = "the text has no closing quote";
                return false;
            }
            // Steps over the closing quote. No blank is required after it, so a word right behind
            // it becomes a token of its own.
            i++;
        } else {
            while (i < line.size() && !isspace(static_cast<unsigned char>(line[i])))
                token.text += line[i++];
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Accepts digits only, with no sign, and refuses quoted tokens. At most 12 digits, leading zeros
// included, pass, so strtoull cannot overflow before the comparison with `most`.
bool Whole(const Token &token, uint64_t most, uint64_t &value)
{
    if (token.quoted || token.text.empty() ||
        token.text.find_first_not_of("0123456789") != std::string::npos || token.text.size() > 12)
        return false;
    value = strtoull(token.text.c_str(), nullptr, 10);
    return value <= most;
}

bool Colour(const Token &token, uint32_t &colour)
{
    // Either prefix is cut off before the digits are counted: #FF8000 and 0xFF8000 both give
    // 0x00FF8000. Digits without a prefix are refused.
    std::string digits = token.text;
    if (digits.rfind("#", 0) == 0)
        digits = digits.substr(1);
    else if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    else
        return false;
    if (token.quoted || digits.size() != 6 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    colour = static_cast<uint32_t>(strtoul(digits.c_str(), nullptr, 16));
    return true;
}

// Reads the arguments of one verb; `error` says what was expected.
class Arguments
{
  public:
    // Holds references only; tokens and step have to outlive it, as they do in ParseStep.
    Arguments(const std::vector<Token> &tokens, Step &step) : tokens_(tokens), step_(step) {}

    // Needs at least the verb among the tokens; with none the subtraction would wrap.
    size_t left() const { return tokens_.size() - next_; }

    // Takes both numbers or neither: after a failure no word has been used up and the step has no
    // position. X runs to 799 and Y to 479.
    bool Position(std::string &error)
    {
        uint64_t x = 0;
        uint64_t y = 0;
        if (left() < 2 || !Whole(tokens_[next_], kScreenWidth - 1, x) ||
            !Whole(tokens_[next_ + 1], kScreenHeight - 1, y)) {
            error = "expected a position X Y on the 800 x 480 screen";
            return false;
        }
        next_ += 2;
        step_.x = static_cast<unsigned>(x);
        step_.y = static_cast<unsigned>(y);
        step_.has_position = true;
        return true;
    }

    // Zero is within the range here; callers that need at least 1 check for it themselves.
    bool Count(uint64_t most, uint64_t &value, const char *what, std::string &error)
    {
        if (left() < 1 || !Whole(tokens_[next_], most, value)) {
            error = std::string("expected ") + what;
            return false;
        }
        next_++;
        return true;
    }

    bool Text(std::string &error)
    {
        if (left() < 1 || !tokens_[next_].quoted || tokens_[next_].text.empty()) {
            error = "expected a text in double quotes";
            return false;
        }
        step_.text = tokens_[next_++].text;
        return true;
    }

    // Null when the words are used up or the next one is quoted, and a quoted token is then not
    // consumed. The pointer leads into the token list and is valid as long as that is.
    const Token *Word()
    {
        return left() > 0 && !tokens_[next_].quoted ? &tokens_[next_++] : nullptr;
    }

    // Run after each verb's reader, so a reader may leave surplus words for it to refuse.
    bool End(std::string &error)
    {
        if (left() == 0)
            return true;
        error = "unexpected \"" + tokens_[next_].text + "\"";
        return false;
    }

  private:
    const std::vector<Token> &tokens_;
    // Starts behind the verb, which is token 0.
    size_t next_ = 1;
    Step &step_;
};

bool KeyArgument(Arguments &args, Step &step, std::string &error)
{
    const Token *name = args.Word();
    // A missing name and an unknown one both end up as code 0, which is never accepted as a key.
    step.key = name != nullptr ? siminput::KeyCode(name->text) : 0;
    if (step.key == 0) {
        error = "expected a key: " + siminput::KeyNameList();
        return false;
    }
    return true;
}

// A wait's time-out, the line's last word when there is one.
bool OptionalTimeout(Arguments &args, Step &step, std::string &error)
{
    // The default goes in first and stays when no word is left. With two or more words left
    // nothing is read here, and End refuses them. A time-out of 0 is an error, not a way to ask
    // for no waiting.
    step.ms = kDefaultTextTimeoutMs;
    if (args.left() == 1 &&
        (!args.Count(UINT32_MAX, step.ms, "a time-out in milliseconds", error) || step.ms == 0)) {
        error = "expected a time-out in milliseconds";
        return false;
    }
    return true;
}

bool Number(const Token *token, double &value)
{
    if (token == nullptr || token->text.empty())
        return false;
    char *end = nullptr;
    value = strtod(token->text.c_str(), &end);
    // The number has to use up the whole word: 20.5 passes, 20C stops at the C and fails.
    return *end == '\0';
}

bool PositionArgument(Arguments &args, Step &, std::string &error)
{
    return args.Position(error);
}

bool KnobArguments(Arguments &args, Step &step, std::string &error)
{
    const Token *turn = args.Word();
    if (turn == nullptr || (turn->text != "cw" && turn->text != "ccw")) {
        error = "expected cw or ccw";
        return false;
    }
    step.clockwise = turn->text == "cw";
    // Without a number the step keeps the count that Step starts with.
    if (args.left() > 0) {
        uint64_t value = 0;
        if (!args.Count(1000, value, "a number of steps from 1 to 1000", error) || value == 0) {
            error = "expected a number of steps from 1 to 1000";
            return false;
        }
        step.steps = static_cast<unsigned>(value);
    }
    return true;
}

// Unlike a time-out, a wait of 0 ms is accepted.
bool WaitArgument(Arguments &args, Step &step, std::string &error)
{
    return args.Count(UINT32_MAX, step.ms, "a time in milliseconds", error);
}

bool TextArgument(Arguments &args, Step &, std::string &error)
{
    return args.Text(error);
}

// A text, and where it must be shown when the line says.
bool TextAtArguments(Arguments &args, Step &, std::string &error)
{
    // One word left is not taken as half a position. In wait-text "OK" 500 it is the time-out, and
    // in wait-text "OK" 10 20 500 the first two numbers are the position. After expect-text a
    // single number is refused by End.
    return args.Text(error) && (args.left() < 2 || args.Position(error));
}

bool WaitTextArguments(Arguments &args, Step &step, std::string &error)
{
    return TextAtArguments(args, step, error) && OptionalTimeout(args, step, error);
}

bool PixelArguments(Arguments &args, Step &step, std::string &error)
{
    if (!args.Position(error))
        return false;
    // The colour has to be unquoted; Word gives null for a quoted one.
    const Token *colour = args.Word();
    if (colour == nullptr || !Colour(*colour, step.colour)) {
        error = "expected a colour #RRGGBB or 0xRRGGBB";
        return false;
    }
    return true;
}

bool WaitPixelArguments(Arguments &args, Step &step, std::string &error)
{
    return PixelArguments(args, step, error) && OptionalTimeout(args, step, error);
}

bool ShotArgument(Arguments &args, Step &step, std::string &error)
{
    const Token *name = args.Word();
    // Neither '/' nor '.' is allowed, so the name cannot carry a directory or an extension. It is
    // not empty either, as an unquoted token has at least one character.
    if (name == nullptr || name->text.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                               std::string::npos) {
        error = "expected a shot name of letters, digits, '_' and '-'";
        return false;
    }
    step.text = name->text;
    return true;
}

bool FaultArguments(Arguments &args, Step &step, std::string &error)
{
    // Both words are taken before either is judged; the name is checked first, so its message wins
    // when both are wrong.
    const Token *name = args.Word();
    const Token *state = args.Word();
    if (name == nullptr || !simstation::KnownFault(name->text)) {
        error = "expected a fault name (fctbench-sim --help lists them)";
        return false;
    }
    if (state == nullptr || (state->text != "on" && state->text != "off")) {
        error = "expected on or off after the fault name";
        return false;
    }
    step.text = name->text;
    step.on = state->text == "on";
    return true;
}

// The words of a thermal setting (`prefix` and `count` numbers), checked
// as the chamber would take them.
bool ThermalArguments(Arguments &args, Step &step, std::string setting, size_t count,
                      const char *expected, std::string &error)
{
    // Joins the words with colons, with none in front when the prefix is empty: temp 25 gives
    // "25", and temp-ramp 20 80 5 gives "ramp:20:80:5". Number only checks the form of each word;
    // ParseThermalSetting decides on the setting as a whole.
    for (size_t i = 0; i < count; i++) {
        const Token *word = args.Word();
        double ignored = 0.0;
        if (!Number(word, ignored)) {
            error = expected;
            return false;
        }
        setting += (setting.empty() ? "" : ":") + word->text;
    }
    if (!simstation::ParseThermalSetting(setting)) {
        error = "not a temperature the chamber can run: " + setting;
        return false;
    }
    step.thermal = setting;
    return true;
}

bool TempArgument(Arguments &args, Step &step, std::string &error)
{
    return ThermalArguments(args, step, "", 1, "expected degrees Celsius", error);
}

bool TempRampArguments(Arguments &args, Step &step, std::string &error)
{
    return ThermalArguments(args, step, "ramp", 3, "expected FROM TO RATE in degrees", error);
}

bool PowerCutArgument(Arguments &args, Step &step, std::string &error)
{
    // The number may be left out, and the step then keeps its initial value; a 0 that is written
    // out is refused.
    if (args.left() > 0 &&
        (!args.Count(UINT32_MAX, step.operations, "a number of bus operations", error) ||
         step.operations == 0)) {
        error = "expected a number of bus operations from 1";
        return false;
    }
    return true;
}

bool NoArguments(Arguments &, Step &, std::string &)
{
    return true;
}

// Each verb with the reader of its arguments; what is left over is refused.
struct VerbForm {
    const char *name;
    Verb verb;
    // Returns false with `error` set when the words do not fit; it need not look for surplus
    // words.
    bool (*read)(Arguments &args, Step &step, std::string &error);
};

// A new verb needs a row here. Names are compared exactly, so capitals are not recognised, and
// they have to differ, since the last match would win.
const VerbForm kVerbs[] = {
    {"tap", Verb::Tap, PositionArgument},
    {"press", Verb::Press, PositionArgument},
    {"move", Verb::Move, PositionArgument},
    {"release", Verb::Release, NoArguments},
    {"key", Verb::Key, KeyArgument},
    {"keydown", Verb::KeyDown, KeyArgument},
    {"keyup", Verb::KeyUp, KeyArgument},
    {"knob", Verb::Knob, KnobArguments},
    {"wait", Verb::Wait, WaitArgument},
    {"wait-text", Verb::WaitText, WaitTextArguments},
    {"expect-text", Verb::ExpectText, TextAtArguments},
    {"expect-pixel", Verb::ExpectPixel, PixelArguments},
    {"wait-pixel", Verb::WaitPixel, WaitPixelArguments},
    {"shot", Verb::Shot, ShotArgument},
    {"fault", Verb::Fault, FaultArguments},
    {"temp", Verb::Temp, TempArgument},
    {"temp-ramp", Verb::TempRamp, TempRampArguments},
    {"power-cut", Verb::PowerCut, PowerCutArgument},
    {"scan", Verb::Scan, TextArgument},
    {"quit", Verb::Quit, NoArguments},
};

// Needs at least one token. A quoted first word is never a verb, even if its text matches one.
bool ParseStep(const std::vector<Token> &tokens, Step &step, std::string &error)
{
    const VerbForm *form = nullptr;
    for (const VerbForm &candidate : kVerbs)
        if (!tokens[0].quoted && tokens[0].text == candidate.name)
            form = &candidate;
    if (form == nullptr) {
        error = "\"" + tokens[0].text + "\" is not a script command";
        return false;
    }
    step.verb = form->verb;
    Arguments args(tokens, step);
    return form->read(args, step, error) && args.End(error);
}

} // namespace

std::optional<std::vector<Step>> ParseScript(const std::string &text, std::string &error)
{
    std::vector<Step> steps;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines count too, so the numbers agree with those an editor shows.
    for (int number = 1; std::getline(lines, line); number++) {
        std::vector<Token> tokens;
        std::string reason;
        if (!Tokenize(line, tokens, reason)) {
            error = std::to_string(number) + ": " + reason;
            return std::nullopt;
        }
        // Also keeps ParseStep from seeing a line without a verb.
        if (tokens.empty())
            continue;
        Step step;
        step.line = number;
        step.source = line;
        if (!ParseStep(tokens, step, reason)) {
            error = std::to_string(number) + ": " + reason;
            return std::nullopt;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::optional<Script> LoadScript(const std::string &path, std::string &error)
{
    std::error_code ignored;
    std::ifstream file(path);
    // The file type is checked as well because opening a directory as a stream can succeed on some
    // systems. A failed check counts as no regular file.
    if (!std::filesystem::is_regular_file(path, ignored) || !file) {
        error = path + ": cannot read the script";
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string reason;
    // An empty file is no error; it gives a script without steps.
    std::optional<std::vector<Step>> steps = ParseScript(text.str(), reason);
    if (!steps) {
        // `reason` already begins with the line number, so the message reads path:3: and then the
        // cause.
        error = path + ":" + reason;
        return std::nullopt;
    }
    return Script{path, std::move(*steps)};
}

} // namespace simscript
