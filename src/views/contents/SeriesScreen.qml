import QtQuick
import QevPlayer

// The browser of the series catalogue.
ContentScreen {
    objectName: "seriesScreen"
    kind: "series"
}
