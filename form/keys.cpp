#include "form/keys.h"

#include <climits>
#include <cstdlib>

#include "form/cp437.h"

namespace {

enum Modifier { PLAIN, SHIFT, ALT, CTRL };

Modifier modifier_of(int parameter) {
    // xterm: 1 + (shift 1, alt 2, ctrl 4); a combination with ctrl counts as ctrl.
    if (parameter < 2) return PLAIN;
    int bits = parameter - 1;
    if (bits & 4) return CTRL;
    if (bits & 2) return ALT;
    return SHIFT;
}

// Scan codes of the cursor block by modifier: plain (shift gives the same), alt, ctrl.
struct CursorKey {
    char letter;
    int16_t plain, alt, ctrl;
};
constexpr CursorKey kCursorKeys[] = {
    {'A', -72, -152, -141}, {'B', -80, -160, -145}, {'C', -77, -157, -116},
    {'D', -75, -155, -115}, {'H', -71, -151, -119}, {'F', -79, -159, -117},
};

int16_t cursor_key(char letter, Modifier modifier) {
    for (const CursorKey& key : kCursorKeys) {
        if (key.letter != letter) continue;
        return modifier == CTRL ? key.ctrl : modifier == ALT ? key.alt : key.plain;
    }
    return KEY_UNKNOWN;
}

// Function keys 1 to 12 by modifier.
int16_t function_key(int number, Modifier modifier) {
    if (number < 1 || number > 12) return KEY_UNKNOWN;
    if (number <= 10) {
        int base = modifier == SHIFT ? 84 : modifier == CTRL ? 94 : modifier == ALT ? 104 : 59;
        return static_cast<int16_t>(-(base + number - 1));
    }
    int base = modifier == SHIFT ? 135 : modifier == CTRL ? 137 : modifier == ALT ? 139 : 133;
    return static_cast<int16_t>(-(base + number - 11));
}

// The keys of "ESC [ n ~" by their number.
int16_t tilde_key(int number, Modifier modifier) {
    switch (number) {
        case 1:
        case 7:
            return cursor_key('H', modifier);
        case 4:
        case 8:
            return cursor_key('F', modifier);
        case 2:
            return modifier == CTRL ? -146 : modifier == ALT ? -162 : KEY_INS;
        case 3:
            return modifier == CTRL ? -147 : modifier == ALT ? -163 : KEY_DEL;
        case 5:
            return modifier == CTRL ? KEY_CTRL_PGUP : modifier == ALT ? -153 : KEY_PGUP;
        case 6:
            return modifier == CTRL ? KEY_CTRL_PGDN : modifier == ALT ? -161 : KEY_PGDN;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(number - 10, modifier);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(number - 11, modifier);
        case 23:
        case 24:
            return function_key(number - 12, modifier);
        default:
            return KEY_UNKNOWN;
    }
}

// After "ESC [": parameters, intermediates, then one final byte. A parameter too large for
// an int makes the whole sequence an unknown key; it is still read to its end.
}  // namespace

int KeyReader::next_byte(int timeout_ms) {
    if (pushed_back_ >= 0) {
        int byte = pushed_back_;
        pushed_back_ = -1;
        return byte;
    }
    return terminal_.read_byte(timeout_ms);
}

int16_t KeyReader::control_sequence(int wait_ms) {
    int parameters[4] = {0, 0, 0, 0};
    int count = 0;
    bool seen_digit = false;
    bool too_large = false;
    int byte = next_byte(wait_ms);
    if (byte == '[') {
        // The Linux console's function keys: ESC [ [ A to E.
        byte = next_byte(wait_ms);
        if (byte >= 'A' && byte <= 'E') return function_key(byte - 'A' + 1, PLAIN);
        return KEY_UNKNOWN;
    }
    for (;; byte = next_byte(wait_ms)) {
        if (byte < 0) return KEY_UNKNOWN;  // cut short: what came is swallowed
        if (byte >= '0' && byte <= '9') {
            if (count == 0) count = 1;
            if (count <= 4) {
                int& value = parameters[count - 1];
                int digit = byte - '0';
                if (value > (INT_MAX - digit) / 10) {
                    too_large = true;
                } else {
                    value = value * 10 + digit;
                }
            }
            seen_digit = true;
            continue;
        }
        if (byte == ';') {
            if (count == 0) count = 1;
            ++count;
            continue;
        }
        if (byte >= 0x3C && byte <= 0x3F) continue;  // private markers
        if (byte >= 0x20 && byte <= 0x2F) continue;  // intermediates
        break;
    }
    if (too_large) return KEY_UNKNOWN;
    Modifier modifier = count >= 2 ? modifier_of(parameters[1]) : PLAIN;
    switch (byte) {
        case '~':
            return seen_digit ? tilde_key(parameters[0], modifier) : KEY_UNKNOWN;
        case '^':  // rxvt: the same keys with ctrl
            return seen_digit ? tilde_key(parameters[0], CTRL) : KEY_UNKNOWN;
        case 'Z':
            return KEY_SHIFT_TAB;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return function_key(byte - 'P' + 1, modifier);
        default:
            if (byte >= 0x40 && byte <= 0x7E) return cursor_key(static_cast<char>(byte), modifier);
            return KEY_UNKNOWN;
    }
}

// After "ESC O": the application-mode cursor keys, F1 to F4 and the keypad.
int16_t KeyReader::single_shift(int wait_ms) {
    int byte = next_byte(wait_ms);
    Modifier modifier = PLAIN;
    while (byte >= '0' && byte <= '9') {
        modifier = modifier_of(byte - '0');
        byte = next_byte(wait_ms);
    }
    if (byte < 0) return KEY_UNKNOWN;
    if (byte >= 'P' && byte <= 'S') return function_key(byte - 'P' + 1, modifier);
    if (byte == 'M') return KEY_ENTER;
    if (byte >= 'p' && byte <= 'y') return static_cast<int16_t>('0' + (byte - 'p'));
    switch (byte) {
        case 'j':
            return '*';
        case 'k':
            return '+';
        case 'l':
            return ',';
        case 'm':
            return '-';
        case 'n':
            return '.';
        case 'o':
            return '/';
        default:
            return cursor_key(static_cast<char>(byte), modifier);
    }
}

// A character of a UTF-8 terminal after its first byte: one key, the character's code in
// code page 437 when it has one, else an unknown key. A first byte that no continuation
// follows is taken as the 8-bit character it is; the byte after it starts the next key.
int16_t KeyReader::utf8_character(int first, int wait_ms) {
    int more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    uint32_t code_point = static_cast<uint32_t>(first & (0x3F >> more));
    for (int i = 0; i < more; ++i) {
        int byte = next_byte(wait_ms);
        if (byte < 0x80 || byte > 0xBF) {
            if (byte >= 0) pushed_back_ = byte;
            return i == 0 ? static_cast<int16_t>(first) : KEY_UNKNOWN;
        }
        code_point = (code_point << 6) | static_cast<uint32_t>(byte & 0x3F);
    }
    int character = cp437_from_code_point(code_point);
    return character >= 0x80 ? static_cast<int16_t>(character) : KEY_UNKNOWN;
}

int escape_wait_ms() {
    const char* value = getenv("ESCDELAY");
    if (value == nullptr || *value < '0' || *value > '9') return ESCAPE_WAIT_MS;
    char* end = nullptr;
    long ms = strtol(value, &end, 10);
    if (*end != '\0') return ESCAPE_WAIT_MS;
    return ms > MAX_ESCAPE_WAIT_MS ? MAX_ESCAPE_WAIT_MS : static_cast<int>(ms);
}

int16_t KeyReader::decode_key() {
    int byte = next_byte(-1);
    if (byte == KEY_INPUT_END) return KEY_NONE_LEFT;
    if (byte < 0) return KEY_UNKNOWN;
    if (byte == 0x1B) {
        int wait_ms = escape_wait_ms();
        int next = next_byte(wait_ms);
        if (next == KEY_INPUT_TIMEOUT || next == KEY_INPUT_END) return KEY_ESC;
        if (next == '[') return control_sequence(wait_ms);
        if (next == 'O') return single_shift(wait_ms);
        if (next == 0x1B) {
            pushed_back_ = next;
            return KEY_ESC;
        }
        return KEY_UNKNOWN;  // Alt with a key
    }
    if (byte == 127) return KEY_BACKSPACE;
    if (byte == 0) return -3;  // Ctrl-@ is an extended key on the PC
    if (byte == '\n' && !terminal_.keys_interactive()) return KEY_ENTER;
    if (byte >= 0xC2 && byte <= 0xF4 && terminal_.utf8()) {
        return utf8_character(byte, escape_wait_ms());
    }
    return static_cast<int16_t>(byte);
}
