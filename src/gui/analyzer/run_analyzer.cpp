// The analyzer's entry point for main().
#include "gui/analyzer/run_analyzer.h"

#include <QApplication>
#include <QScreen>
#include <algorithm>

#include "gui/analyzer/analyzer_window.h"

namespace quelnor::gui::analyzer {

int run_analyzer(std::unique_ptr<EngineSource> source, ClassicWindowSwitch classic,
                 std::unique_ptr<QWidget> beside) {
  AnalyzerWindow window(std::move(source));
  // Declared after the window, so the panel goes before the board it works on.
  std::unique_ptr<QWidget> panel = std::move(beside);
  window.set_classic_switch(std::move(classic));
  QObject::connect(&window, &AnalyzerWindow::board_releasing, [&panel] { panel.reset(); });
  window.show();
  if (QWidget* beside = panel.get()) {
    // The program ends with the analyzer, not with the last of its windows.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&window, &AnalyzerWindow::closed, [] { QCoreApplication::quit(); });
    beside->adjustSize();
    QPoint at = window.frameGeometry().topRight() + QPoint(12, 0);
    // On a narrow screen it overlaps the analyzer's right edge rather than leaving the screen.
    if (const QScreen* screen = window.screen()) {
      const QRect free = screen->availableGeometry();
      at.setX(
          std::max(free.left(), std::min(at.x(), free.right() - beside->frameGeometry().width())));
    }
    beside->move(at);
    beside->show();
  }
  return QApplication::exec();
}

}  // namespace quelnor::gui::analyzer
