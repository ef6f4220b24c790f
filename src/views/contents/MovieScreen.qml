import QtQuick
import QevPlayer

// The browser of the movie catalogue.
ContentScreen {
    objectName: "movieScreen"
    kind: "movie"
}
