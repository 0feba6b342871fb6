// The kit's message box, callable from any thread: on the UI thread it is shown at once; from
// another thread it is shown on the UI thread while the asking thread waits for the answer. It is
// built from the current skin's "LAYOUT:SYS_XML_MSGBOX" (controls "msgicon", "msgtext",
// "msgtitle" and the buttons "button1st", "button2nd", "button3rd") when the skin has it, else
// from a plain Qt message box. Caption, text and button texts are shown in the interface
// language (looked up in the owner's translation context, then in the empty one).
//
// A thread that asks while the program is ending, or is still waiting when it ends, gets Cancel:
// a worker never hangs on a box nobody can answer.
#pragma once

#include <QString>

class QWidget;

namespace kestrava::kit {

class MessageBox {
 public:
  static constexpr const char* kSkinLayout = "LAYOUT:SYS_XML_MSGBOX";
  // The box's object name, to find it among the top-level windows.
  static constexpr const char* kObjectName = "kit_message_box";

  enum class Buttons { Ok, OkCancel };
  enum class Answer { Ok, Cancel };

  // owner: the window the box belongs to (it is modal for that window only), or null for a box
  // of its own, modal for the whole program. Ok only when OK was pressed: a box closed any other
  // way answers Cancel.
  static Answer Ask(QWidget* owner, const QString& text, const QString& caption, Buttons buttons);

  // The same box laid out plainly whatever the skin holds: for saying that the skin itself is
  // damaged, when its own box may be too.
  static Answer AskPlain(QWidget* owner, const QString& text, const QString& caption,
                         Buttons buttons);
};

}  // namespace kestrava::kit
