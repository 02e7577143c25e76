// Assembly of one running program from its backend, seams and handlers.
#include "app/application.h"

#include <iostream>
#include <stdexcept>

#include "app/form1.h"
#include "app/help_pages.h"
#include "app/last_resort_guard.h"
#include "app/servicing_pump.h"
#include "app/window_actions.h"
#include "board/board_driver.h"
#include "link/register_transport.h"
#include "sim/virtual_board.h"
#include "ui/plot_sweep_results.h"

namespace quelnor::app {

// Members are destroyed in reverse order of declaration. So the actions, Form1, help pages and
// session go before the transport, link and board they were built from. Moving a member changes
// that order.
struct Application::Impl {
  // Only pump is built here, from the event pump seam. The other parts are made in the constructor
  // body, each from the one made before it.
  Impl(const ApplicationOptions& options_, Seams seams_)
      : options(options_), seams(seams_), pump(seams_.pump) {}

  ApplicationOptions options;
  Seams seams;
  std::unique_ptr<board::BoardDriver> board;
  std::unique_ptr<link::USB_STUFF> usb;
  std::unique_ptr<link::RegisterTransport> transport;
  ServicingPump pump;
  std::unique_ptr<model::Session> session;
  std::unique_ptr<HelpPages> help;
  std::unique_ptr<Form1> form1;
  std::unique_ptr<WindowActions> actions;
};

Application::Application(const ApplicationOptions& options, Seams seams)
    : impl_(std::make_unique<Impl>(options, seams)) {
  Impl& i = *impl_;
  sim::VirtualBoardOptions board_options;
  // real_time comes straight from the options; run_script clears it so that the simulation follows
  // the virtual clock.
  board_options.real_time = options.virtual_board_real_time;
  i.board = std::make_unique<board::BoardDriver>(options, seams.clock, board_options);
  i.usb = std::make_unique<link::USB_STUFF>(i.board->driver(), seams.dialogs,
                                            board::firmware_dir(options));
  // Only the real board gets this terminal report; for the virtual board the hook is never set.
  if (i.board->real_board()) {
    // The box only says the download failed; the terminal gets the reason and the remedy.
    i.usb->on_failed_attempt = [board = i.board.get()] {
      std::cerr << "quelnor-eval: " << board->last_error() << std::endl;
    };
  }
  i.transport =
      std::make_unique<link::RegisterTransport>(*i.usb, seams.dialogs, model::application_title);
  i.session = std::make_unique<model::Session>(seams.clock, seams.dialogs, i.pump, *i.transport,
                                               seams.strip1, seams.strip2);
  model::Session& session = *i.session;
  // Captures the session by reference. The lambda is stored in the session itself, so it cannot
  // outlive what it refers to.
  session.plot_sweep_results = [&session](bool continuous_pass) {
    ui::plot_sweep_results(session, continuous_pass);
  };
  i.help = std::make_unique<HelpPages>(session.form);
  i.form1 = std::make_unique<Form1>(session, *i.help, options.executable_dir);
  // Registered only after Form1 exists, because the hook calls into it before each servicing.
  i.pump.set_before_servicing([form1 = i.form1.get()] { form1->before_servicing(); });
  i.actions = std::make_unique<WindowActions>(*i.form1, *i.help);
}

Application::~Application() = default;

bool Application::start_up() {
  // False means the operator cancelled at the firmware download's Retry/Cancel prompt.
  return impl_->usb->start_up();
}

void Application::load() {
  // Form_Load runs through run_guarded with the dialogs seam. Call this only after start_up has
  // returned true.
  run_guarded(impl_->seams.dialogs, [this] { impl_->form1->Form_Load(); });
}

model::Session& Application::session() {
  return *impl_->session;
}
Form1& Application::form1() {
  return *impl_->form1;
}
OperatorActions& Application::actions() {
  return *impl_->actions;
}
const HelpPages& Application::help_pages() const {
  return *impl_->help;
}
// Both pass straight through to the board driver, which gives nullptr when the real board is in
// use.
board::VirtualBoardControls* Application::virtual_controls() {
  return impl_->board->virtual_controls();
}
sim::VirtualBoard* Application::virtual_board() {
  return impl_->board->virtual_board();
}
const std::string& Application::executable_dir() const {
  return impl_->options.executable_dir;
}

}  // namespace quelnor::app
