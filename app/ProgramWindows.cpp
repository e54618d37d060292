/*
 * Creates every window of the program, wires them together and destroys them in a fixed order. The
 * main window and splash screen are always made; with allWindows off, only the message window
 * follows. Otherwise the machine register is connected first, because the transfer log store and
 * several windows work on its DataModule1. The rest are made in dependency order, and the signal
 * wiring, startup-step hooks and ribbon buttons are attached once all of them exist. The
 * destructor resets the members one by one, so the teardown order does not depend on the order of
 * declaration.
 */
#include "app/ProgramWindows.h"

#include "app/FileBrowser.h"
#include "app/TForm_Config.h"
#include "app/TForm_DIR.h"
#include "app/TForm_MSG.h"
#include "app/TForm_Main.h"
#include "app/TForm_Screen.h"
#include "backplot/gui/BackplotPane.h"
#include "dnc/DncProfileStore.h"
#include "editor/EditorDocuments.h"
#include "editor/SearchReplace.h"
#include "editor/TForm_EDT_COR.h"
#include "editor/TForm_Font.h"
#include "i18n/Catalogue.h"
#include "machines/MachineListPane.h"
#include "machines/MachineRegister.h"
#include "machines/TForm_Imagens.h"
#include "machines/TForm_Maquinas.h"
#include "machines/TForm_Selecionar_Maquina.h"
#include "tools/TForm_EDT1.h"
#include "tools/TForm_EDT2.h"
#include "tools/TForm_EDT3.h"
#include "tools/TForm_EDT4.h"
#include "tools/TForm_EDT5.h"
#include "tools/TForm_EDT_Progress.h"
#include "tools/ToolButtons.h"
#include "transfer/TForm_Transfer_DIR.h"
#include "transfer/TForm_Transfer_FTP.h"
#include "transfer/TForm_Transfer_Log.h"
#include "transfer/TForm_Transfer_SERIAL232.h"
#include "transfer/TForm_Transfer_SERIAL232_R.h"
#include "transfer/TransferDispatch.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"

#include <QToolButton>

#include <array>

// The main window comes first, since nearly every later window takes it by reference.
ProgramWindows::ProgramWindows(const Options &options)
{
    main = std::make_unique<TForm_Main>(options.programDir, *this);
    screen = std::make_unique<TForm_Screen>();
    screen->setDuration(options.splashDuration);
    // In the reduced setup, the main window gets only the message window and no machine register.
    if (!options.allWindows) {
        messages = std::make_unique<TForm_MSG>();
        main->setMessageWindow(messages.get());
        return;
    }
    machines = std::make_unique<MachineRegister>(*main);
    // The database connection is opened before anything that reads DataModule1 is created.
    machines->connectAtStartup();
    transferLog = std::make_unique<TransferLogStore>(machines->DataModule1);
    // A process-wide hook; the destructor clears it before the store is destroyed.
    TransferLog::setStore(transferLog.get());
    images = std::make_unique<TForm_Imagens>();
    machineRegister = std::make_unique<TForm_Maquinas>(*main, machines->DataModule1);
    chooser = std::make_unique<TForm_Selecionar_Maquina>(*main, *machines);
    spaces = std::make_unique<TForm_EDT1>(*main);
    progress = std::make_unique<TForm_EDT_Progress>(*main);
    renumber = std::make_unique<TForm_EDT2>(*main);
    arcCentres = std::make_unique<TForm_EDT3>(*main);
    translate = std::make_unique<TForm_EDT4>(*main);
    mirror = std::make_unique<TForm_EDT5>(*main);
    messages = std::make_unique<TForm_MSG>();
    colours = std::make_unique<TForm_EDT_COR>(*main);
    // The browser is owned by the main window, not by a member here, and must exist before the
    // product directory window, which takes it.
    browser = FileBrowser::install(*main);
    productDirectory = std::make_unique<TForm_DIR>(*main, *browser);
    ftpTransfer = std::make_unique<TForm_Transfer_FTP>(*main);
    directoryTransfer = std::make_unique<TForm_Transfer_DIR>(*main);
    serialSend = std::make_unique<TForm_Transfer_SERIAL232>(*main);
    font = std::make_unique<TForm_Font>(*main);
    serialReceive = std::make_unique<TForm_Transfer_SERIAL232_R>(*main);
    config = std::make_unique<TForm_Config>(*main, machines->DataModule1);
    transferLogWindow = std::make_unique<TForm_Transfer_Log>(*main, machines->DataModule1, *transferLog);

    main->setMessageWindow(messages.get());
    // Transfer-log failures are written to the main window's history.
    TransferLog::setFailureReporter([this](const QString &text) {
        main->FUNC_Historico(T(u"Msg.Log.TransferLogTitle"), text, QString(), QString(), QString());
    });
    connectToolButtons(*main->ribbon(), *progress, *spaces, *renumber, *arcCentres, *translate, *mirror);
    colours->setColoursAppliedHook([this] { main->applyHighlighterColours(); });
    machineList = MachineListPane::install(*main, *machines);
    // The summary and the file browser follow the current machine.
    QObject::connect(machines.get(), &MachineRegister::currentMachineChanged, main.get(),
                     [this] { main->showMachineSummary(machines->summary()); });
    // A lathe reads X as a diameter: the backplot reads its programs again.
    QObject::connect(machines.get(), &MachineRegister::currentMachineChanged, main->backplotPane(),
                     &BackplotPane::currentMachineChanged);
    // A chosen programs directory moves the browser there with style 0, which changes no view.
    QObject::connect(machines.get(), &MachineRegister::programsDirSelected, browser,
                     [this](const QString &directory) { browser->FUNC_Atualizar_DIR(0, directory); });
    // These hooks are stored on the main window and run by its start-up later; they capture this,
    // so they assume this object outlives that start-up.
    main->startupSteps.reportCreationFailures = [this] {
        machines->reportStartupConnection();
    };
    main->startupSteps.listAllMachines = [this] {
        return machines->FUNC_Listar_ALL_Maquinas();
    };
    main->startupSteps.searchMachines = [this] {
        machineList->FUNC_Pesquisar();
    };
    main->startupSteps.selectFirstMachine = [this] {
        // Selects the first machine of the list.
        machines->FUNC_Selecionar_Maquina(1);
    };
    // Created after the main window exists, since it connects to its editor.
    search = std::make_unique<SearchReplace>(*main);
    search->connectTo(*main);
    // Both wiring steps connect windows created above, so they must come last.
    wireMachineWindows();
    wireTransfers();

    // The generic lambda serves each window type; every button calls its window's open() in the
    // context of that window.
    const auto wire = [this](const char *name, auto *window) {
        QToolButton *button = main->ribbonButton(QString::fromLatin1(name));
        button->setEnabled(true);
        QObject::connect(button, &QToolButton::clicked, window, [window] { window->open(); });
    };
    wire("SpeedButton1", chooser.get());
    wire("SpeedButton3", productDirectory.get());
    wire("SpeedButton17", font.get());
    wire("SpeedButton18", colours.get());
    wire("SpeedButton32", config.get());
    wire("SpeedButton35", transferLogWindow.get());
}

// The machine list's three requests open the one register window in different modes; the id
// selects the machine to edit or view.
void ProgramWindows::wireMachineWindows()
{
    using Mode = TForm_Maquinas::Mode;
    QObject::connect(machineList, &MachineListPane::registerMachineRequested, machineRegister.get(),
                     [this] { machineRegister->showModal(Mode::Register); });
    QObject::connect(machineList, &MachineListPane::editMachineRequested, machineRegister.get(),
                     [this](qint64 id) { machineRegister->showModal(Mode::Edit, id); });
    QObject::connect(machineList, &MachineListPane::viewMachineRequested, machineRegister.get(),
                     [this](qint64 id) { machineRegister->showModal(Mode::View, id); });
    // A saved machine runs the search again, so the list shows it.
    QObject::connect(machineRegister.get(), &TForm_Maquinas::machineSaved, machineList,
                     &MachineListPane::FUNC_Pesquisar);

    // A new language is already applied to every window; the file list's
    // column captions follow. A new database reloads both machine lists (the
    // filter fields kept as typed) and makes its first machine current, or
    // none when it has no machine: the old machine belongs to the old file.
    QObject::connect(config.get(), &TForm_Config::languageApplied, main.get(), [this] {
        // The hook is set only by FileBrowser::install, hence the check.
        if (main->startupSteps.refreshFileListCaptions) {
            main->startupSteps.refreshFileListCaptions();
        }
    });
    // The order matters: the register lists are reloaded before the search runs, and the current
    // machine is forgotten before the first one is selected, so it is not carried over from the
    // old file.
    QObject::connect(config.get(), &TForm_Config::databaseSwitched, main.get(), [this] {
        machines->logNetworkRegister();
        machines->FUNC_Listar_ALL_Maquinas();
        machineList->FUNC_Pesquisar();
        machines->forgetCurrentMachine();
        machines->FUNC_Selecionar_Maquina(1);
        if (main->startupSteps.refreshFileListCaptions) {
            main->startupSteps.refreshFileListCaptions();
        }
    });
}

// Both serial windows share one profile loader, and the dispatcher gets one callback per transfer
// kind. Each callback prepares its window and returns false without showing it when preparation
// fails.
void ProgramWindows::wireTransfers()
{
    // The serial windows read the machine's DNC line profile from the register.
    const DncProfileLoader profiles = [this](const CurrentMachine &machine, DncProfile &profile, QString *error) {
        // A new store is made for each load. On failure the error is written through the pointer,
        // which must not be null.
        DncProfileStore store(machines->DataModule1);
        // The machine id is read as a number; text that is not a number gives 0.
        if (store.load(machine.Id.toLongLong(), profile)) {
            return true;
        }
        *error = store.errorString();
        return false;
    };
    serialSend->setProfileLoader(profiles);
    serialReceive->setProfileLoader(profiles);

    TransferDispatch::TransferWindows windows;
    windows.directory = [this](const CurrentMachine &machine, const QString &file, bool receive) {
        return directoryTransfer->showTransfer(machine, file, receive);
    };
    windows.ftp = [this](const CurrentMachine &machine, const QString &file, bool receive) {
        // Receiving needs only the machine, sending also the file; a successful prepare is
        // followed by the modal dialog.
        if (!(receive ? ftpTransfer->prepareReceive(machine) : ftpTransfer->prepareSend(machine, file))) {
            return false;
        }
        ftpTransfer->exec();
        return true;
    };
    windows.serial = [this](const CurrentMachine &machine, const QString &file, bool receive) {
        if (receive) {
            if (!serialReceive->prepareReceive(machine)) {
                return false;
            }
            serialReceive->exec();
        } else {
            if (!serialSend->prepareSend(machine, file)) {
                return false;
            }
            serialSend->exec();
        }
        return true;
    };
    transfers = std::make_unique<TransferDispatch>(machines->DataModule1, *main, windows);

    const std::array<std::pair<const char *, void (TransferDispatch::*)()>, 3> buttons = {{
        {"SpeedButton4", &TransferDispatch::SpeedButton4Click},
        {"SpeedButton31", &TransferDispatch::SpeedButton31Click},
        {"SpeedButton19", &TransferDispatch::SpeedButton19Click},
    }};
    for (const auto &[name, handler] : buttons) {
        QToolButton *button = main->ribbonButton(QString::fromLatin1(name));
        button->setEnabled(true);
        // The init-capture copies the member pointer out of the structured binding. transfers is
        // read when the button is clicked, not now.
        QObject::connect(button, &QToolButton::clicked, main.get(),
                         [this, handler = handler] { (transfers.get()->*handler)(); });
    }
}

// The process-wide transfer-log hooks are cleared before anything is destroyed, so no report
// reaches a freed store or window. The register outlives the windows that use it, and the main
// window goes last. The browser and the machine list are children of the main window and leave
// with it.
ProgramWindows::~ProgramWindows()
{
    // Secondary windows first; the message window may be docked in the main window.
    TransferLog::setStore(nullptr);
    TransferLog::setFailureReporter({});
    transfers.reset();
    transferLogWindow.reset();
    search.reset();
    config.reset();
    serialReceive.reset();
    font.reset();
    serialSend.reset();
    directoryTransfer.reset();
    ftpTransfer.reset();
    productDirectory.reset();
    colours.reset();
    messages.reset();
    mirror.reset();
    translate.reset();
    arcCentres.reset();
    renumber.reset();
    progress.reset();
    spaces.reset();
    chooser.reset();
    machineRegister.reset();
    images.reset();
    machines.reset();
    screen.reset();
    main.reset();
}

// Members that were never created, as in the reduced setup, are left out. The browser and the
// machine list are not included.
QList<QWidget *> ProgramWindows::all() const
{
    const QList<QWidget *> created = {main.get(),          screen.get(),
                                      images.get(),        machineRegister.get(),
                                      chooser.get(),       spaces.get(),
                                      progress.get(),      renumber.get(),
                                      arcCentres.get(),    translate.get(),
                                      mirror.get(),        messages.get(),
                                      colours.get(),       productDirectory.get(),
                                      ftpTransfer.get(),   directoryTransfer.get(),
                                      serialSend.get(),    font.get(),
                                      serialReceive.get(), config.get()};
    QList<QWidget *> windows;
    for (QWidget *w : created) {
        if (w) {
            windows << w;
        }
    }
    if (transferLogWindow) {
        windows << transferLogWindow.get();
    }
    return windows;
}
