// The console's control events: Ctrl-C and Ctrl-Break as the PC's
// Ctrl-Break, and the end of the console's window, session or system.
#ifndef BAC2STK_WIN32_CTRL_EVENTS_H_
#define BAC2STK_WIN32_CTRL_EVENTS_H_

namespace process {

// Ctrl-C and Ctrl-Break only mark a break as pending. A close, logoff or
// shutdown event runs `on_end` and ends the process as the system's own
// handler would (STATUS_CONTROL_C_EXIT), once no EndEventsHeld is alive.
void StartCtrlEvents(void (*on_end)());
// Whether a break was pending; clears the mark.
bool TakePendingBreak();
void StopCtrlEvents();

// Keeps a close, logoff or shutdown event from ending the program while it
// lives, so that `on_end` never sees what it reads half changed.
class EndEventsHeld {
 public:
  EndEventsHeld();
  ~EndEventsHeld();
  EndEventsHeld(const EndEventsHeld&) = delete;
  EndEventsHeld& operator=(const EndEventsHeld&) = delete;
};

}  // namespace process

#endif  // BAC2STK_WIN32_CTRL_EVENTS_H_
