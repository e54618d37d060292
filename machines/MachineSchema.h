#pragma once

#include "machines/RegisterBackend.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <array>
#include <initializer_list>
#include <span>

/// The machine database's tables and columns, in one place: names, order,
/// types, the schema version and the steps that create or upgrade a file.
///
/// Several readers take values by column position, so the order of the
/// columns below is part of the file format; later versions only append.
namespace MachineSchema {

/// The version written into new files; upgrade() brings older files to it.
/// Version 2 added the DNC line profiles and the transfer log (addedTables()).
inline constexpr int kCurrentVersion = 2;

inline constexpr QStringView kMachinesTable = u"VORN_MAQUINAS";
inline constexpr QStringView kPathTable = u"VORN_PATH";
inline constexpr QStringView kFtpTable = u"VORN_FTP";
inline constexpr QStringView kSerialTable = u"VORN_SERIAL";
/// Key/value table of the file itself (schema version).
inline constexpr QStringView kMetaTable = u"VORN_META";
/// The DNC line profile of a serial machine, one row per machine (version 2).
inline constexpr QStringView kDncTable = u"VORN_DNC";
/// One row per transfer of any type (version 2).
inline constexpr QStringView kTransferLogTable = u"VORN_TRANSFER_LOG";

inline constexpr QStringView kIdMaquina = u"ID_MAQUINA";
inline constexpr QStringView kNumMaquina = u"NUM_MAQUINA";
inline constexpr QStringView kDscMaquina = u"DSC_MAQUINA";
inline constexpr QStringView kTipoTransfer = u"TIPO_TRANSFER";
inline constexpr QStringView kIdImagem = u"ID_IMAGEM";
inline constexpr QStringView kDirProgramas = u"DIR_PROGRAMAS";
inline constexpr QStringView kDataCriacao = u"DATA_CRIACAO";
inline constexpr QStringView kDataAlteracao = u"DATA_ALTERACAO";

inline constexpr QStringView kIdPath = u"ID_PATH";
inline constexpr QStringView kPathDir = u"PATH_DIR";

inline constexpr QStringView kIdFtp = u"ID_FTP";
inline constexpr QStringView kFtpDir = u"FTP_DIR";
inline constexpr QStringView kFtpHost = u"FTP_HOST";
inline constexpr QStringView kFtpUser = u"FTP_USER";
inline constexpr QStringView kFtpPassword = u"FTP_PASSWORD";
inline constexpr QStringView kFtpPort = u"FTP_PORT";

inline constexpr QStringView kIdSerial = u"ID_SERIAL";
inline constexpr QStringView kSerialVelocidade = u"SERIAL_VELOCIDADE";
inline constexpr QStringView kSerialBitDados = u"SERIAL_BIT_DADOS";
inline constexpr QStringView kSerialParidade = u"SERIAL_PARIDADE";
inline constexpr QStringView kSerialBitParada = u"SERIAL_BIT_PARADA";
inline constexpr QStringView kSerialCrLf = u"SERIAL_CR_LF";
inline constexpr QStringView kSerialFluxo = u"SERIAL_FLUXO";
inline constexpr QStringView kSerialPorta = u"SERIAL_PORTA";

inline constexpr QStringView kDncNulosInicio = u"DNC_NULOS_INICIO";
inline constexpr QStringView kDncTextoInicio = u"DNC_TEXTO_INICIO";
inline constexpr QStringView kDncTextoFim = u"DNC_TEXTO_FIM";
inline constexpr QStringView kDncFimBloco = u"DNC_FIM_BLOCO";
inline constexpr QStringView kDncAtrasoLinha = u"DNC_ATRASO_LINHA";
inline constexpr QStringView kDncBytesAposXoff = u"DNC_BYTES_APOS_XOFF";
inline constexpr QStringView kDncGotejamento = u"DNC_GOTEJAMENTO";
inline constexpr QStringView kDncCaracteres = u"DNC_CARACTERES";
inline constexpr QStringView kDncComprimentoMax = u"DNC_COMPRIMENTO_MAX";
inline constexpr QStringView kDncSilencioMs = u"DNC_SILENCIO_MS";
inline constexpr QStringView kDncPadraoFim = u"DNC_PADRAO_FIM";
inline constexpr QStringView kDncPadraoPedido = u"DNC_PADRAO_PEDIDO";
inline constexpr QStringView kDncTextoReinicio = u"DNC_TEXTO_REINICIO";
inline constexpr QStringView kDncNomeRecebido = u"DNC_NOME_RECEBIDO";
inline constexpr QStringView kDncExtensao = u"DNC_EXTENSAO";

inline constexpr QStringView kIdTransfer = u"ID_TRANSFER";
inline constexpr QStringView kDataHoraUtc = u"DATA_HORA_UTC";
inline constexpr QStringView kEstacao = u"ESTACAO";
inline constexpr QStringView kUsuario = u"USUARIO";
inline constexpr QStringView kDirecao = u"DIRECAO";
inline constexpr QStringView kArquivo = u"ARQUIVO";
inline constexpr QStringView kBytes = u"BYTES";
inline constexpr QStringView kSha256 = u"SHA256";
inline constexpr QStringView kResultado = u"RESULTADO";
inline constexpr QStringView kMensagem = u"MENSAGEM";
/// The index that serves the log's filters by machine and time.
inline constexpr QStringView kTransferLogIndex = u"VORN_TRANSFER_LOG_MAQ_DATA";

inline constexpr QStringView kMetaKey = u"CHAVE";
inline constexpr QStringView kMetaValue = u"VALOR";
inline constexpr QStringView kSchemaVersionKey = u"SCHEMA_VERSION";

/// Column positions of VORN_MAQUINAS.
namespace MachinesPos {
enum : int { Id = 0, Number, Description, TransferType, Picture, ProgramsDir, Created, Changed };
}
/// Column positions of VORN_PATH.
namespace PathPos {
enum : int { Key = 0, MachineId, Dir };
}
/// Column positions of VORN_FTP.
namespace FtpPos {
enum : int { Key = 0, MachineId, Dir, Host, User, Password, Port };
}
/// Column positions of VORN_SERIAL.
namespace SerialPos {
enum : int { Key = 0, MachineId, Speed, DataBits, Parity, StopBits, CrLf, Flow, Port };
}
/// Column positions of VORN_DNC (keyed by the machine itself).
namespace DncPos {
enum : int {
    MachineId = 0,
    LeaderNuls,
    TextBefore,
    TextAfter,
    EndOfBlock,
    LineDelay,
    BytesAfterXoff,
    DripFeed,
    CharacterSet,
    MaxLineLength,
    SilenceMs,
    EndPattern,
    RequestPattern,
    RestartText,
    ReceiveNaming,
    Extension
};
}
/// Column positions of VORN_TRANSFER_LOG.
namespace LogPos {
enum : int {
    Key = 0,
    TimeUtc,
    Workstation,
    User,
    MachineId,
    MachineNumber,
    TransferType,
    Direction,
    File,
    Bytes,
    Sha256,
    Result,
    Message
};
}

/// One column: its name and its type (RegisterBackend::columnType() declares it).
struct Column
{
    QStringView name;
    RegisterBackend::ColumnType type;
};

/// One table with its columns in file order.
struct Table
{
    QStringView name;
    std::span<const Column> columns;
};

/// A statement assembled from fixed text and the schema's names, for the
/// stores of the register's tables.
inline QString statement(std::initializer_list<QStringView> parts)
{
    QString text;
    for (const QStringView part : parts) {
        text += part;
    }
    return text;
}

/// A table or column name as both engines read it (RegisterBackend::quoted).
inline QString q(QStringView name)
{
    return RegisterBackend::quoted(name);
}

/// A text value that is stored as text, never as NULL.
inline QVariant textValue(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

/// The four tables of a machine database, machines first.
std::span<const Table> tables();

/// The tables later versions added (the DNC profiles and the transfer log).
/// A register without them is still a register: older workstations never
/// read them, and the probe does not ask for them.
std::span<const Table> addedTables();

/// The CREATE TABLE statement of \a table for \a backend: names quoted in upper case.
QString createStatement(const Table &table, const RegisterBackend &backend);

/// Creates the four tables, the added tables and the meta table with the
/// current version. All or nothing: on failure the database is left without any of them.
bool create(QSqlDatabase &db, const RegisterBackend &backend, QString *error);

/// Creates the register when the database holds no table at all, as one
/// transaction that other sessions creating the same register wait for;
/// \a created tells whether this call made it. A database that holds tables
/// is left as it is.
bool createIfEmpty(QSqlDatabase &db, const RegisterBackend &backend, bool &created, QString *error);

/// True when the database holds no table at all (a new or zero-length file, an empty schema).
bool isEmpty(QSqlDatabase &db, const RegisterBackend &backend, QString *error);

/// The database's schema version: 0 when it has no meta table, -1 on a read error.
int version(QSqlDatabase &db, const RegisterBackend &backend, QString *error);

/// Brings a database of an older version to kCurrentVersion: the added
/// tables are created, the four tables of version 1 are never touched. A
/// database of this or a newer version is left as it is; a register without
/// a meta table keeps having none, but gets the added tables it lacks.
bool upgrade(QSqlDatabase &db, const RegisterBackend &backend, QString *error);

/// True when the database holds the four tables, each with its columns at
/// their positions (names compared as the engine compares them; further
/// columns after them are allowed).
bool matches(QSqlDatabase &db, const RegisterBackend &backend, QString *error);

} // namespace MachineSchema
