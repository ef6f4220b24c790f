/*
 * Converts between libmpv's mpv_node trees and QVariant in both directions. Reading recurses
 * through arrays and maps; formats it does not handle give an invalid QVariant. Building fills the
 * builder's node with malloc and calloc allocations, and release, called by the builder's
 * destructor, walks the same tree and frees them.
 */
#include "platform/mpv/mpv_node.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstdlib>
#include <cstring>

QVariant mpvNodeToVariant(const mpv_node *node)
{
    if (!node)
        return {};
    switch (node->format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node->u.string);
    case MPV_FORMAT_FLAG:
        return bool(node->u.flag);
    case MPV_FORMAT_INT64:
        return qlonglong(node->u.int64);
    case MPV_FORMAT_DOUBLE:
        return node->u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        const mpv_node_list *items = node->u.list;
        // A list pointer of null reads as an empty list.
        for (int i = 0; items && i < items->num; ++i)
            list.append(mpvNodeToVariant(&items->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        const mpv_node_list *items = node->u.list;
        for (int i = 0; items && i < items->num; ++i)
            map.insert(QString::fromUtf8(items->keys[i]), mpvNodeToVariant(&items->values[i]));
        return map;
    }
    default:
        return {};
    }
}

namespace {

// Copies the terminating zero too, which QByteArray keeps after its data.
char *copyString(const QByteArray &text)
{
    char *copy = static_cast<char *>(std::malloc(size_t(text.size()) + 1));
    std::memcpy(copy, text.constData(), size_t(text.size()) + 1);
    return copy;
}

void fill(mpv_node &node, const QVariant &value);

void fillList(mpv_node &node, const QVariantList &values, const QStringList *keys)
{
    // Zeroed memory leaves every unfilled node at format none. One spare item keeps the allocation
    // non-empty when the list is.
    auto *list = static_cast<mpv_node_list *>(std::calloc(1, sizeof(mpv_node_list)));
    list->num = int(values.size());
    list->values = static_cast<mpv_node *>(std::calloc(size_t(values.size()) + 1, sizeof(mpv_node)));
    if (keys) {
        list->keys = static_cast<char **>(std::calloc(size_t(values.size()) + 1, sizeof(char *)));
        // Keys and values come from the same map, so both counts match.
        for (int i = 0; i < keys->size(); ++i)
            list->keys[i] = copyString(keys->at(i).toUtf8());
    }
    for (int i = 0; i < values.size(); ++i)
        fill(list->values[i], values.at(i));
    node.format = keys ? MPV_FORMAT_NODE_MAP : MPV_FORMAT_NODE_ARRAY;
    node.u.list = list;
}

void fill(mpv_node &node, const QVariant &value)
{
    // Unsigned values go through toLongLong into the signed int64 field.
    switch (value.typeId()) {
    case QMetaType::Bool:
        node.format = MPV_FORMAT_FLAG;
        node.u.flag = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        node.format = MPV_FORMAT_INT64;
        node.u.int64 = value.toLongLong();
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        node.format = MPV_FORMAT_DOUBLE;
        node.u.double_ = value.toDouble();
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        fillList(node, value.toList(), nullptr);
        return;
    // keys and values list the map's entries in the same order, so key i names value i.
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        const QStringList keys = map.keys();
        fillList(node, map.values(), &keys);
        return;
    }
    // Anything else is sent as its string form; an invalid QVariant becomes an empty string.
    default:
        node.format = MPV_FORMAT_STRING;
        node.u.string = copyString(value.toString().toUtf8());
        return;
    }
}

void release(mpv_node &node)
{
    if (node.format == MPV_FORMAT_STRING) {
        std::free(node.u.string);
    } else if (node.format == MPV_FORMAT_NODE_ARRAY || node.format == MPV_FORMAT_NODE_MAP) {
        mpv_node_list *list = node.u.list;
        for (int i = 0; i < list->num; ++i) {
            release(list->values[i]);
            if (list->keys)
                std::free(list->keys[i]);
        }
        std::free(list->values);
        std::free(list->keys);
        std::free(list);
    }
    // Reset so that releasing the node again frees nothing.
    node.format = MPV_FORMAT_NONE;
}

} // namespace

MpvNodeBuilder::MpvNodeBuilder(const QVariant &value)
{
    fill(m_node, value);
}

MpvNodeBuilder::~MpvNodeBuilder()
{
    release(m_node);
}
