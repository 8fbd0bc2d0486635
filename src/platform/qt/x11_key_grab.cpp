// Global hotkeys on X11: passive key grabs on the root window.
//
// Why it looks like this:
// - A passive grab (GrabKey) matches the modifier state exactly, so a grab for
//   "F2, no modifiers" does not fire while Caps Lock or Num Lock is on. Each
//   combination is therefore grabbed four times: as asked, and with Lock,
//   NumLock and both added. NumLock has no fixed modifier bit; it is looked up
//   in the server's modifier map at each registration.
// - GrabKey fails with BadAccess when another client holds the same grab. The
//   requests are sent checked on Qt's own xcb connection, so the error comes
//   back to us (and not to Qt's error log); if any variant is refused, the
//   variants already taken are released and the registration fails.
// - The key press arrives on Qt's connection; a native event filter picks it
//   out before Qt looks for a widget (there is none for the root window) and
//   posts the hotkey message to the GUI thread's queue. Posted events run in
//   every event loop, nested ones included, so a hotkey works while a modal
//   window, a message box, a file dialog or a pumping wait is running.
// - A press can already be on its way to us when its grab is released. The
//   server stamps each event with the sequence number of the last request it
//   had processed, so a press stamped before our UngrabKey request happened
//   while the key was ours: it is still delivered, as it would have been had
//   it been read a moment earlier.
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include "platform/key_grab.h"
#include "platform/window_procedure.h"

namespace ostrel::platform {
namespace {

// X keysyms used below (values from the X protocol's keysym table).
constexpr std::uint32_t kKeysymF1 = 0xFFBE;  // F1..F35 are consecutive
constexpr std::uint32_t kKeysymNumLock = 0xFF7F;
constexpr std::uint32_t kKeysymAltL = 0xFFE9;
constexpr std::uint32_t kKeysymAltR = 0xFFEA;
constexpr std::uint32_t kKeysymMetaL = 0xFFE7;
constexpr std::uint32_t kKeysymSuperL = 0xFFEB;
constexpr std::uint32_t kKeysymSuperR = 0xFFEC;

// The X keysym of a virtual-key code, or 0 when we do not know the key.
std::uint32_t KeysymOfVirtualKey(unsigned vk) {
  if (vk >= 112 && vk <= 135) return kKeysymF1 + (vk - 112);     // F1..F24
  if (vk >= 'A' && vk <= 'Z') return 'a' + (vk - 'A');           // letters
  if (vk >= '0' && vk <= '9') return vk;                         // digits
  switch (vk) {
    case 0x08: return 0xFF08;  // Backspace
    case 0x09: return 0xFF09;  // Tab
    case 0x0D: return 0xFF0D;  // Return
    case 0x13: return 0xFF13;  // Pause
    case 0x1B: return 0xFF1B;  // Escape
    case 0x20: return 0x0020;  // space
    case 0x21: return 0xFF55;  // Page Up
    case 0x22: return 0xFF56;  // Page Down
    case 0x23: return 0xFF57;  // End
    case 0x24: return 0xFF50;  // Home
    case 0x25: return 0xFF51;  // Left
    case 0x26: return 0xFF52;  // Up
    case 0x27: return 0xFF53;  // Right
    case 0x28: return 0xFF54;  // Down
    case 0x2C: return 0xFF61;  // Print
    case 0x2D: return 0xFF63;  // Insert
    case 0x2E: return 0xFFFF;  // Delete
    default: return 0;
  }
}

struct Grab {
  WindowHandle window = 0;
  int id = 0;
  unsigned modifiers = 0;
  unsigned virtual_key = 0;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_keycode_t keycode = 0;
  std::uint16_t mask = 0;                 // the X modifiers of the combination
  std::vector<std::uint16_t> variants;    // mask | lock variants actually grabbed
  std::uint32_t released_at = 0;          // sequence number of the UngrabKey request
};

struct GrabState {
  std::vector<Grab> grabs;
  std::vector<Grab> released;  // released grabs whose presses may still be queued
  std::uint16_t ignored_mask = XCB_MOD_MASK_LOCK;  // Lock | NumLock
};

GrabState& State() {
  static GrabState state;
  return state;
}

struct Connection {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
};

Connection CurrentConnection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return {};
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return {};
  xcb_connection_t* connection = x11->connection();
  const xcb_screen_t* screen = nullptr;
  // Qt's default screen is the one named by DISPLAY; xcb numbers them from 0.
  int screen_number = 0;
  if (const char* display = std::getenv("DISPLAY")) {
    char* host = nullptr;
    int display_number = 0;
    if (xcb_parse_display(display, &host, &display_number, &screen_number) == 0) {
      screen_number = 0;
    }
    std::free(host);
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
    if (i == screen_number || screen == nullptr) screen = it.data;
    if (i == screen_number) break;
  }
  if (screen == nullptr) return {};
  return {connection, screen->root};
}

// The server's keyboard map: keysyms of every keycode.
class KeyboardMap {
 public:
  explicit KeyboardMap(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    min_keycode_ = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto cookie = xcb_get_keyboard_mapping(connection, setup->min_keycode, count);
    reply_.reset(xcb_get_keyboard_mapping_reply(connection, cookie, nullptr));
    if (reply_) {
      per_keycode_ = reply_->keysyms_per_keycode;
      keysyms_ = xcb_get_keyboard_mapping_keysyms(reply_.get());
      keysym_count_ = xcb_get_keyboard_mapping_keysyms_length(reply_.get());
    }
  }

  // The first keycode producing `keysym` in any column, or 0.
  xcb_keycode_t KeycodeOf(std::uint32_t keysym) const {
    if (per_keycode_ == 0) return 0;
    for (int i = 0; i < keysym_count_; ++i) {
      if (keysyms_[i] == keysym) return static_cast<xcb_keycode_t>(min_keycode_ + i / per_keycode_);
    }
    return 0;
  }

  bool Produces(xcb_keycode_t keycode, std::uint32_t keysym) const {
    if (per_keycode_ == 0 || keycode < min_keycode_) return false;
    const int first = (keycode - min_keycode_) * per_keycode_;
    for (int i = first; i < first + per_keycode_ && i < keysym_count_; ++i) {
      if (keysyms_[i] == keysym) return true;
    }
    return false;
  }

 private:
  std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> reply_{nullptr,
                                                                                   &std::free};
  const xcb_keysym_t* keysyms_ = nullptr;
  int keysym_count_ = 0;
  int per_keycode_ = 0;
  int min_keycode_ = 0;
};

// Which of the eight modifier bits carry NumLock, Alt and Super right now.
struct ModifierBits {
  std::uint16_t num_lock = 0;
  std::uint16_t alt = XCB_MOD_MASK_1;
  std::uint16_t super = XCB_MOD_MASK_4;
};

ModifierBits ReadModifierBits(xcb_connection_t* connection, const KeyboardMap& keys) {
  ModifierBits bits;
  std::uint16_t alt = 0;
  std::uint16_t super = 0;
  auto cookie = xcb_get_modifier_mapping(connection);
  std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> reply(
      xcb_get_modifier_mapping_reply(connection, cookie, nullptr), &std::free);
  if (!reply) return bits;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply.get());
  const int per_modifier = reply->keycodes_per_modifier;
  for (int modifier = 0; modifier < 8; ++modifier) {
    const auto bit = static_cast<std::uint16_t>(1u << modifier);
    for (int k = 0; k < per_modifier; ++k) {
      const xcb_keycode_t code = codes[modifier * per_modifier + k];
      if (code == 0) continue;
      if (keys.Produces(code, kKeysymNumLock)) bits.num_lock |= bit;
      if (keys.Produces(code, kKeysymAltL) || keys.Produces(code, kKeysymAltR) ||
          keys.Produces(code, kKeysymMetaL)) {
        alt |= bit;
      }
      if (keys.Produces(code, kKeysymSuperL) || keys.Produces(code, kKeysymSuperR)) super |= bit;
    }
  }
  // Shift, Lock and Control have fixed bits; only Mod1..Mod5 can carry these.
  const std::uint16_t mods = XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 |
                             XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
  bits.num_lock &= mods;
  if (alt & mods) bits.alt = static_cast<std::uint16_t>(alt & mods & -(alt & mods));
  if (super & mods) bits.super = static_cast<std::uint16_t>(super & mods & -(super & mods));
  return bits;
}

void DeliverHotkey(WindowHandle window, int id, unsigned modifiers, unsigned virtual_key) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [window, id, modifiers, virtual_key] {
        DispatchWindowMessage(window, kHotkeyMessage, static_cast<std::uintptr_t>(id),
                              MakeLParam(modifiers, virtual_key));
      },
      Qt::QueuedConnection);
}

class HotkeyEventFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7F;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    GrabState& state = State();
    // Events come in order: once one is stamped after a release, no press
    // from before that release is left to come.
    std::erase_if(state.released, [&](const Grab& g) {
      return static_cast<std::int32_t>(event->full_sequence - g.released_at) >= 0;
    });
    for (const Grab& grab : state.released) {
      if (Matches(grab, *key, state.ignored_mask)) return Deliver(grab, kind);
    }
    for (const Grab& grab : state.grabs) {
      if (Matches(grab, *key, state.ignored_mask)) return Deliver(grab, kind);
    }
    return false;
  }

 private:
  static bool Matches(const Grab& grab, const xcb_key_press_event_t& key,
                      std::uint16_t ignored_mask) {
    const std::uint16_t pressed = key.state & 0xFF & ~ignored_mask;
    return grab.root == key.event && grab.keycode == key.detail &&
           (grab.mask & ~ignored_mask) == pressed;
  }

  static bool Deliver(const Grab& grab, std::uint8_t kind) {
    if (kind == XCB_KEY_PRESS) {
      DeliverHotkey(grab.window, grab.id, grab.modifiers, grab.virtual_key);
    }
    return true;  // ours: no widget should see it
  }
};

// Installs the filter on the running application once.
void EnsureEventFilter() {
  static HotkeyEventFilter filter;
  static QPointer<QCoreApplication> installed_on;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || installed_on == app) return;
  app->installNativeEventFilter(&filter);
  installed_on = app;
}

// Returns the sequence number of the last request sent.
std::uint32_t ReleaseVariants(const Grab& grab) {
  std::uint32_t sequence = 0;
  for (const std::uint16_t variant : grab.variants) {
    sequence = xcb_ungrab_key(grab.connection, grab.keycode, grab.root, variant).sequence;
  }
  xcb_flush(grab.connection);
  return sequence;
}

}  // namespace

bool RegisterSystemHotkey(WindowHandle window, int id, unsigned modifiers,
                          unsigned virtual_key) {
  GrabState& state = State();
  const Connection conn = CurrentConnection();
  if (conn.connection == nullptr) return false;
  // Stale records from an application that is gone (its grabs went with its
  // connection) must not block new registrations.
  std::erase_if(state.grabs, [&](const Grab& g) { return g.connection != conn.connection; });
  std::erase_if(state.released, [&](const Grab& g) { return g.connection != conn.connection; });
  for (const Grab& g : state.grabs) {
    if (g.window == window && g.id == id) return false;
    // Like the system it stands for, a combination has one owner at a time.
    if (g.modifiers == modifiers && g.virtual_key == virtual_key) return false;
  }
  const std::uint32_t keysym = KeysymOfVirtualKey(virtual_key);
  if (keysym == 0) return false;
  const KeyboardMap keys(conn.connection);
  const xcb_keycode_t keycode = keys.KeycodeOf(keysym);
  if (keycode == 0) return false;
  const ModifierBits bits = ReadModifierBits(conn.connection, keys);

  Grab grab;
  grab.window = window;
  grab.id = id;
  grab.modifiers = modifiers;
  grab.virtual_key = virtual_key;
  grab.connection = conn.connection;
  grab.root = conn.root;
  grab.keycode = keycode;
  if (modifiers & kModifierShift) grab.mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModifierControl) grab.mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModifierAlt) grab.mask |= bits.alt;
  if (modifiers & kModifierWin) grab.mask |= bits.super;

  std::vector<std::uint16_t> variants = {0, XCB_MOD_MASK_LOCK};
  if (bits.num_lock != 0) {
    variants.push_back(bits.num_lock);
    variants.push_back(static_cast<std::uint16_t>(bits.num_lock | XCB_MOD_MASK_LOCK));
  }
  std::vector<std::pair<std::uint16_t, xcb_void_cookie_t>> requests;
  for (const std::uint16_t variant : variants) {
    const auto mask = static_cast<std::uint16_t>(grab.mask | variant);
    if (std::find_if(requests.begin(), requests.end(),
                     [&](const auto& r) { return r.first == mask; }) != requests.end()) {
      continue;  // the combination already includes this lock bit
    }
    requests.emplace_back(mask, xcb_grab_key_checked(conn.connection, 0, conn.root, mask, keycode,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  bool refused = false;
  for (const auto& [mask, cookie] : requests) {
    if (xcb_generic_error_t* error = xcb_request_check(conn.connection, cookie)) {
      std::free(error);
      refused = true;
    } else {
      grab.variants.push_back(mask);
    }
  }
  if (refused) {
    ReleaseVariants(grab);
    return false;
  }
  state.ignored_mask = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | bits.num_lock);
  EnsureEventFilter();
  state.grabs.push_back(std::move(grab));
  return true;
}

bool UnregisterSystemHotkey(WindowHandle window, int id) {
  GrabState& state = State();
  const auto found = std::find_if(state.grabs.begin(), state.grabs.end(), [&](const Grab& g) {
    return g.window == window && g.id == id;
  });
  if (found == state.grabs.end()) return false;
  if (found->connection == CurrentConnection().connection && !found->variants.empty()) {
    found->released_at = ReleaseVariants(*found);
    state.released.push_back(*found);
  }
  state.grabs.erase(found);
  return true;
}

}  // namespace ostrel::platform
