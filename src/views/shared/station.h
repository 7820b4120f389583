#pragma once
// A station of the station list as a value: the node id it answers at and
// the device name it gave when found. The list shows it as "name#id"; the
// views take the id from the value, never from that text.
#include <QList>
#include <QString>

struct Station {
    int id = -1;
    QString name;

    // As the station list shows it: "name#id" (a name may itself hold "#").
    QString text() const { return name + u'#' + QString::number(id); }

    friend bool operator==(const Station &, const Station &) = default;
};

using Stations = QList<Station>;
