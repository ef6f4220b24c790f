/*
 * Builds the interface language list from one fixed table of text keys, each with an English and a
 * French text. table() walks the array once per language and fills a JSON object keyed by the text
 * key. interfaceLanguages() wraps the two objects as "en" and "fr" entries, each with a display
 * name. Both tables come from the same rows, so every key present in one language is present in
 * the other.
 */
#include "word_tables.h"

#include <QJsonObject>

namespace {

// One row of the table: the key a screen looks up and its text in each language.
struct Word
{
    // Becomes the JSON key exactly as written, so its spelling is the spelling a lookup must use.
    const char *key;
    // The text shown when English is chosen. Keeping both languages in one row makes a change to
    // one easy to mirror in the other.
    const char *english;
    // Stored as UTF-8 bytes because many French texts carry accented letters; table() decodes them
    // with fromUtf8.
    const char *french;
};

// Sorted by key; the French column is what the language chooser switches to.
const Word words[] = {
    {"add_m3u", "Add m3u", "Ajouter m3u"},
    {"add_playlist", "Add xtream codes", "Ajouter Xtream Codes"},
    {"add_to_favorite", "Add Favorite", "Ajouter aux favoris"},
    {"add_xtream", "Add xtream codes", "Ajouter Xtream Codes"},
    {"all", "ALL", "TOUT"},
    {"audio_track", "Audio Track", "Piste audio"},
    {"auto", "Auto", "Auto"},
    {"cache_clear_desc",
     "If you remove cache, all the settings, favourite, recent category, saved videos would be empty. After "
     "clearing cache, app would be restarted to apply changes. Do you still want to proceed?",
     "Si vous videz le cache, les réglages, les favoris, les catégories récentes et les vidéos enregistrées "
     "seront effacés. Après le nettoyage, l'application redémarrera pour appliquer les changements. "
     "Voulez-vous continuer ?"},
    {"cancel", "Cancel", "Annuler"},
    {"cast", "Cast", "Distribution"},
    {"change_language", "Change Language", "Changer de langue"},
    {"channels", "Channels", "Chaînes"},
    {"clear_cache", "Clear Cache", "Vider le cache"},
    {"confirm_password", "Confirm Password", "Confirmer le code"},
    {"continue_watching", "Continue Watching", "Reprendre la lecture"},
    {"current_expired", "Current Playlist Expiry Date:", "Date d'expiration de la playlist :"},
    {"current_password_does_not_match", "Current password does not match",
     "Le code actuel ne correspond pas"},
    {"current_password_is_required", "Please enter your current password",
     "Veuillez saisir votre code actuel"},
    {"delelte_playlist", "Delete Playlist", "Supprimer la playlist"},
    {"delete", "Delete", "Supprimer"},
    {"device_key", "Device Key", "Clé de l'appareil"},
    {"director", "Director", "Réalisateur"},
    {"exit", "Exit", "Quitter"},
    {"exit_description", "Click Yes to exit the app. Click No to cancel.",
     "Cliquez sur Oui pour quitter l'application. Cliquez sur Non pour annuler."},
    {"favorites", "Favorites", "Favoris"},
    {"hide_live_category", "Hide Live Categories", "Masquer des catégories TV"},
    {"hide_series_category", "Hide Series Categories", "Masquer des catégories de séries"},
    {"hide_vod_category", "Hide Vod Categories", "Masquer des catégories de films"},
    {"length", "Length", "Durée"},
    {"live", "Live", "Direct"},
    {"live_channels", "Live Channels", "Chaînes en direct"},
    {"live_tv", "Live TV", "TV en direct"},
    {"mac_address", "Mac Address", "Adresse MAC"},
    {"movies", "Movies", "Films"},
    {"net_pass", "New Password", "Nouveau code"},
    {"new_password_is_required", "Please enter a new password", "Veuillez saisir un nouveau code"},
    {"no_audio_track_exists", "No Audio Track exists", "Aucune piste audio"},
    {"no_subtitles_exists", "No Subtitles exists", "Aucun sous-titre"},
    {"off", "Off", "Désactivé"},
    {"ok", "Ok", "Ok"},
    {"order_by_a_z", "Order by A-Z", "Trier de A à Z"},
    {"order_by_added", "Order by Added", "Trier par date d'ajout"},
    {"order_by_default", "Order Default", "Ordre par défaut"},
    {"order_by_rating", "Order by Rating", "Trier par note"},
    {"order_by_z_a", "Order by Z-A", "Trier de Z à A"},
    {"parent_account_password_changed", "Your parent account password changed successfully",
     "Le code parental a été modifié"},
    {"parent_control", "Parent control", "Contrôle parental"},
    {"password", "Password", "Mot de passe"},
    {"password_confirm_is_required", "\"PIN code is required", "\"Le code PIN est obligatoire"},
    {"password_not_match", "Password does not match", "Les codes ne correspondent pas"},
    {"playlists", "Playlists", "Playlists"},
    {"playlsit_description",
     "You need to supply your own content to use the app. QEV Player is not liable for any issues arising "
     "from the content you chosse to play",
     "Vous devez fournir votre propre contenu pour utiliser l'application. QEV Player n'est pas responsable "
     "du contenu que vous choisissez de lire"},
    {"playlsit_title", "Disclamimer: QEV Player is a media player and does not provide any content",
     "Avertissement : QEV Player est un lecteur multimédia et ne fournit aucun contenu"},
    {"recently_viewed", "Recently Viewed", "Vus récemment"},
    {"release_date", "Release Date", "Date de sortie"},
    {"reload", "Reload", "Recharger"},
    {"remove_favorites", "Remove Favorite", "Retirer des favoris"},
    {"replay", "Replay", "Replay"},
    {"resume_video", "Resume playback from last position?", "Reprendre la lecture à la dernière position ?"},
    {"search", "Search", "Rechercher"},
    {"season", "Season", "Saison"},
    {"series", "Series", "Séries"},
    {"subtitle", "Subtitle", "Sous-titres"},
    {"user_account", "User Account", "Compte utilisateur"},
    {"user_name", "Username", "Nom d'utilisateur"},
    {"watch_movie", "Watch Movie", "Regarder le film"},
    {"watch_trailer", "Watch Trailer", "Voir la bande-annonce"},
};

// Picks the French column when french is true and the English one otherwise, giving one member per
// distinct key.
QJsonObject table(bool french)
{
    // QJsonObject keeps its keys in its own sorted order, so the order of the array does not
    // change the output; the sorting only makes the list easy to scan.
    QJsonObject result;
    // insert replaces an existing key, so a duplicated key would keep only the text of its last
    // row, in both languages.
    for (const Word &word : words)
        result.insert(QString::fromUtf8(word.key), QString::fromUtf8(french ? word.french : word.english));
    // The object is built fresh on each call and nothing is cached, so each call walks the whole
    // table again.
    return result;
}

} // namespace

// Returns exactly two entries, English first. Adding a language means a new column in Word, a
// branch in table() and an entry here.
QJsonArray interfaceLanguages()
{
    // The name is decoded from UTF-8 because "Français" has a non-ASCII letter. Beside "words",
    // each entry carries a "code" and a "name".
    return QJsonArray{
        QJsonObject{{"code", "en"}, {"name", "English"}, {"words", table(false)}},
        QJsonObject{{"code", "fr"}, {"name", QString::fromUtf8("Français")}, {"words", table(true)}},
    };
}
