// Program entry: the start-up line, the application object, the event loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "dialogs/modal_dialog.h"
#include "main/single_instance.h"
#include "main/sondrik2.h"
#include "ui/translations.h"
#include "version.h"

namespace {

// --help and --version are answered before the window system is opened, so
// they work without a display; anything else on the command line is refused.
void handle_command_line(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the devices on the local networks (SSDP and the maker's broadcast "
                       "search) and changes the network settings of the maker's devices.\n"
                       "It takes no options besides these."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);  // ends the program after --help, --version or a wrong option
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "Unexpected argument: %s\n",
                     qPrintable(parser.positionalArguments().first()));
        parser.showHelp(EXIT_FAILURE);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("sondrik2"));
    QCoreApplication::setApplicationName(QStringLiteral("sondrik2"));
    QCoreApplication::setApplicationVersion(QString::fromStdString(sondrik::Version::full()));
    if (argc > 1) handle_command_line(argc, argv);

    std::printf("Start Sondrik 2... Version %s.\n", sondrik::Version::full().c_str());
    std::fflush(stdout);

    QApplication app(argc, argv);
    sondrik::install_translators(app);
    // Desktops match the window to its desktop entry (and its icon) by this.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.sondrik2"));

    sondrik::SingleInstance instance;
    if (!instance.claim()) {
        std::printf("Sondrik 2 is already running: its window is brought to the front.\n");
        return EXIT_SUCCESS;
    }

    std::unique_ptr<sondrik::Sondrik2> sondrik;
    try {
        sondrik = std::make_unique<sondrik::Sondrik2>();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        // Started from a desktop, nobody sees standard error: say it here too.
        sondrik::show_message_box(
            nullptr, QMessageBox::Critical, sondrik::Sondrik2::window_title(),
            QCoreApplication::translate("main", "Sondrik 2 cannot start.\n\n%1.")
                .arg(QString::fromLocal8Bit(error.what())));
        return EXIT_FAILURE;
    }
    QObject::connect(&instance, &sondrik::SingleInstance::activation_requested, sondrik.get(),
                     &sondrik::Sondrik2::bring_to_front);
    sondrik->window()->show();
    const int status = app.exec();

    // Workers may be blocked on the network or waiting for a widget operation
    // that the ended loop will never run: shutdown() wakes and joins them.
    sondrik->shutdown();
    sondrik.reset();
    return status;
}
