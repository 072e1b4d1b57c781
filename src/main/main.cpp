// Program entry: the start-up line, the application object, the event loop.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "main/sondrik2.h"
#include "main/version.h"

int main(int argc, char** argv) {
    std::printf("Start Sondrik 2... Version %s.\n", sondrik::Version::full().c_str());
    std::fflush(stdout);

    QApplication app(argc, argv);
    std::unique_ptr<sondrik::Sondrik2> sondrik;
    try {
        sondrik = std::make_unique<sondrik::Sondrik2>();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        // Started from a desktop, nobody sees standard error: say it here too.
        QMessageBox::critical(
            nullptr, sondrik::Sondrik2::window_title(),
            QStringLiteral("Sondrik 2 cannot start.\n\n%1.\n\nAnother program, or another "
                           "Sondrik 2, is using UDP port 1900. Close it and start Sondrik 2 "
                           "again.")
                .arg(QString::fromLocal8Bit(error.what())));
        return EXIT_FAILURE;
    }
    sondrik->root->show();
    const int status = app.exec();

    // Workers may be blocked on the network or waiting for a widget operation
    // that the ended loop will never run: shutdown() wakes and joins them.
    sondrik->shutdown();
    sondrik.reset();
    return status;
}
