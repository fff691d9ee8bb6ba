/*
 * Turns the bytes of an update feed into a list of items and picks the newest one above the
 * running version. parse walks the XML once as a stream: the start tag of an item opens a draft,
 * the tags inside fill it, and the end tag checks the draft and stores it. A document that breaks
 * off or is malformed gives an error text and no items, even if some were read before the fault.
 */
#include "update/Appcast.h"

#include "update/UpdateDownloader.h"
#include "update/VersionComparison.h"

#include <QXmlStreamReader>

namespace sorv::appcast {

namespace {

struct Draft {
    std::string displayVersion;
    std::string buildVersion;
    QString url;
    std::optional<std::int64_t> length;
    std::string edSignature;
};

std::string trimmed(QStringView s) {
    return s.trimmed().toString().toStdString();
}

void readEnclosure(const QXmlStreamAttributes& attributes, Draft& draft) {
    for (const QXmlStreamAttribute& a : attributes) {
        const QStringView name = a.name();
        if (name == u"url") {
            draft.url = a.value().trimmed().toString();
        } else if (name == u"length") {
            // Text that is not a number, does not fit 64 bits or is negative counts as no stated
            // length: "12x" and "-5" both leave it empty, and SoftwareUpdater::download refuses
            // such an item.
            bool ok = false;
            const qint64 n = a.value().trimmed().toLongLong(&ok);
            draft.length = ok && n >= 0 ? std::optional<std::int64_t>(n) : std::nullopt;
        } else if (name == u"version") {
            draft.buildVersion = trimmed(a.value());
        } else if (name == u"shortVersionString") {
            draft.displayVersion = trimmed(a.value());
        } else if (name == u"edSignature") {
            draft.edSignature = trimmed(a.value());
        }
    }
}

} // namespace

Feed parse(const QByteArray& document, const QUrl& feedUrl) {
    QXmlStreamReader reader(document);
    std::vector<UpdateItem> items;
    // Holds a value only between the start and end tag of an item, so a version or enclosure
    // elsewhere in the channel is passed over.
    std::optional<Draft> draft;
    bool sawRss = false;
    bool sawChannel = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement && !reader.isEndElement()) {
            continue;
        }
        const QStringView name = reader.name();
        if (reader.isEndElement()) {
            if (name == u"item" && draft) {
                // An item that could never be fetched, or never compared, must not stand for the newest.
                const QUrl url = draft->url.isEmpty() ? QUrl() : feedUrl.resolved(QUrl(draft->url));
                if (UpdateDownloader::isAllowedAddress(url) && isReadableVersion(draft->buildVersion)) {
                    if (draft->displayVersion.empty()) {
                        draft->displayVersion = draft->buildVersion;
                    }
                    items.push_back(
                        {draft->displayVersion, draft->buildVersion, url, draft->length, draft->edSignature});
                }
                draft.reset();
            }
            continue;
        }
        // Only the root element meets this test, so an HTML page served in place of the feed ends
        // here with an error.
        if (!sawRss) {
            if (name != u"rss") {
                return {std::nullopt, "the document is not an RSS feed"};
            }
            sawRss = true;
        } else if (name == u"channel") {
            sawChannel = true;
        } else if (name == u"item") {
            draft.emplace();
        } else if (draft && name == u"enclosure") {
            readEnclosure(reader.attributes(), *draft);
        } else if (draft && name == u"version") {
            // readElementText also consumes the end tag, so the loop does not see it. Where an
            // item states a value both here and on its enclosure, the later one in the document
            // wins.
            draft->buildVersion = trimmed(reader.readElementText());
        } else if (draft && name == u"shortVersionString") {
            draft->displayVersion = trimmed(reader.readElementText());
        } else if (draft && name == u"edSignature") {
            draft->edSignature = trimmed(reader.readElementText());
        }
    }
    if (reader.hasError()) {
        return {
            std::nullopt,
            QStringLiteral("%1 at line %2").arg(reader.errorString()).arg(reader.lineNumber()).toStdString()};
    }
    if (!sawChannel) {
        return {std::nullopt, "the feed has no channel"};
    }
    return {std::move(items), {}};
}

std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items,
                                       const std::string& currentVersion) {
    const UpdateItem* best = nullptr;
    for (const UpdateItem& item : items) {
        // Both tests are strict: an item equal to the running version is no update, and of two
        // equal builds the earlier one stays. With 1.2 running, a feed of 1.3, 1.4 and 1.4 gives
        // the first 1.4.
        if (compareVersions(item.buildVersion, currentVersion) > 0 &&
            (!best || compareVersions(item.buildVersion, best->buildVersion) > 0)) {
            best = &item;
        }
    }
    return best ? std::optional<UpdateItem>(*best) : std::nullopt;
}

} // namespace sorv::appcast
