#pragma once
// The application object: starts the GUI, creates the forms, runs the message loop and
// lets long handlers process pending window messages. `Application` always points at the
// one object; every call is safe before Initialize and without any window (then there
// are no messages to process and nothing is shown).
#include <memory>
#include <vector>

#include "platform/forms.h"

class TApplication {
 public:
  TApplication();
  ~TApplication();

  // Starts the GUI on the platform's display. A display that cannot be opened ends the
  // program with one line on stderr and exit status 1, not with a toolkit abort; so does an
  // X display that goes away later, wherever the program is (idle or in a run).
  void Initialize(int& argc, char** argv);

  // Creates a form of type T, sets the caller's variable to it, and then runs its
  // OnCreate. The first form created is the main form; the application frees its forms.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T();
    reference = form;
    Adopt(form);
    form->Loaded();
  }

  // Shows the main form and runs the message loop until it is closed; returns the exit status.
  int Run();
  // Handles every window message that is waiting, then returns.
  void ProcessMessages();
  // Ends the message loop.
  void Terminate();
  TForm* MainForm() const { return MainForm_; }
  // Frees every form the application created.
  void DestroyForms();

 private:
  void Adopt(TForm* form);
  friend class TForm;
  void Forget(TForm* form);

  struct TGui;
  std::unique_ptr<TGui> Gui_;
  std::vector<std::unique_ptr<TForm>> Forms_;
  TForm* MainForm_ = nullptr;
};

extern TApplication* Application;

// True when there is a display to open: DISPLAY or WAYLAND_DISPLAY is set, or a Qt
// platform is chosen explicitly with QT_QPA_PLATFORM.
bool DisplayAvailable();
