#include "machines/NetworkFileSystem.h"

#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(NetworkFileSystem, TellsNetworkTypesFromLocalOnes)
{
    struct Case
    {
        qint64 type;
        QString name;
    };
    const Case cases[] = {
        {0x6969, u"NFS"_s},
        {0xFF534D42, u"CIFS/SMB"_s},
        {qint64(qint32(0xFF534D42)), u"CIFS/SMB"_s}, // the same number sign-extended
        {0xFE534D42, u"SMB2/SMB3"_s},
        {0x517B, u"SMB"_s},
        {0x01021997, u"9P"_s},
        {0x5346414F, u"AFS"_s},
        {0x73757245, u"Coda"_s},
        {0x00C36400, u"Ceph"_s},
        {0x0BD00BD0, u"Lustre"_s},
        {0xEF53, {}}, // ext2/3/4
        {0x58465342, {}}, // XFS
        {0x9123683E, {}}, // Btrfs
        {0x01021994, {}}, // tmpfs
        {0x65735546, {}}, // FUSE: local as often as remote
        {0, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NetworkFileSystem::nameOf(c.type), c.name) << std::hex << c.type;
    }
}

TEST(NetworkFileSystem, ARegisterInTheTemporaryFolderIsLocal)
{
    Catalogue::current().load(u"EN"_s);
    QTemporaryDir dir;
    ASSERT_TRUE(NetworkFileSystem::typeOf(dir.path()).has_value());
    EXPECT_EQ(NetworkFileSystem::of(dir.path()), QString());

    TDataModule1 module;
    ASSERT_TRUE(module.createDatabase(dir.filePath(u"register.db"_s))) << module.errorString().toStdString();
    EXPECT_EQ(module.networkFileSystem(), QString());

    // The same file seen through an NFS mount is named so at connection.
    NetworkFileSystem::setTypeSource([](const QString &) { return std::optional<qint64>(0x6969); });
    ASSERT_TRUE(module.connectDatabase(dir.filePath(u"register.db"_s))) << module.errorString().toStdString();
    NetworkFileSystem::setTypeSource({});
    EXPECT_EQ(module.networkFileSystem(), u"NFS"_s);
    module.disconnectDatabase();
    EXPECT_EQ(module.networkFileSystem(), QString());
}

} // namespace
