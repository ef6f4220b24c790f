#!/usr/bin/env python3
"""Writes an IPTV-style M3U playlist for benchmarks and prints the catalogue it should give.

    gen_m3u.py ENTRIES OUTPUT.m3u

25 % live channels, 50 % movies, 25 % episodes ("Show N S01 E02"), each entry with tvg-id,
tvg-name, tvg-logo and group-title, one name in ten with non-ASCII letters; about 260 bytes
per entry. The expected counts go to OUTPUT.expected.json.
"""
import json
import sys

COUNTRIES = ["UK", "US", "FR", "DE", "ES", "IT", "PT", "NL", "PL", "TR", "AR", "IN"]
GENRES = ["Action", "Comedy", "Drama", "Horror", "Family", "Sci-Fi", "Thriller", "Documentary"]
ACCENTS = ["Télé", "Über", "Ñandú", "東京", "Ελλάδα", "Москва"]
EPISODES_PER_SEASON = 10
SEASONS_PER_SHOW = 2
HOST = "http://stream.example-provider.tv:8080"
LOGOS = "http://logos.example-cdn.net/images"


def accent(i):
    return " " + ACCENTS[i % len(ACCENTS)] if i % 10 == 3 else ""


def main():
    count = int(sys.argv[1])
    path = sys.argv[2]
    channel_groups, movie_groups, series_groups = [], [], []
    channels = movies = episodes = shows = seasons = 0
    last_show = None
    episode_no = 0
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write('#EXTM3U url-tvg="http://epg.example-provider.tv/xmltv.php" x-tvg-url=""\n')
        for i in range(count):
            kind = i % 4  # 0 live, 1 and 2 movie, 3 episode
            if kind == 0:
                country = COUNTRIES[(i // 4) % len(COUNTRIES)]
                name = f"{country}: Channel {i} HD{accent(i)}"
                group = f"{country} | Live,News"
                key = group.split(",")[0]
                if key not in channel_groups:
                    channel_groups.append(key)
                channels += 1
                logo = f"{LOGOS}/channels/{i:08d}/logo-large-transparent.png"
                url = f"{HOST}/live/subscriber8841/Xk29dPq7/{i}.ts"
                tvg_id = f"channel{i}.{country.lower()}"
            elif kind in (1, 2):
                genre = GENRES[(i // 4) % len(GENRES)]
                name = f"Movie Title Number {i} ({1970 + i % 55}){accent(i)}"
                group = f"VOD - {genre}"
                if group not in movie_groups:
                    movie_groups.append(group)
                movies += 1
                logo = f"{LOGOS}/posters/{i:08d}/poster-w342-original.jpg"
                url = f"{HOST}/movie/subscriber8841/Xk29dPq7/{i}.mkv"
                tvg_id = ""
            else:
                show = episode_no // (EPISODES_PER_SEASON * SEASONS_PER_SHOW)
                within = episode_no % (EPISODES_PER_SEASON * SEASONS_PER_SHOW)
                season = within // EPISODES_PER_SEASON + 1
                number = within % EPISODES_PER_SEASON + 1
                episode_no += 1
                genre = GENRES[show % len(GENRES)]
                name = f"Show {show}{accent(show)} S{season:02d} E{number:02d}"
                group = f"Series {genre},HD"
                key = group.split(",")[0]
                if key not in series_groups:
                    series_groups.append(key)
                if show != last_show:
                    shows += 1
                    last_show = show
                    seasons += 1
                elif number == 1:
                    seasons += 1
                episodes += 1
                logo = f"{LOGOS}/series/{show:06d}/s{season:02d}e{number:02d}-still.jpg"
                url = f"{HOST}/series/subscriber8841/Xk29dPq7/{i}.mp4"
                tvg_id = ""
            out.write(f'#EXTINF:-1 tvg-id="{tvg_id}" tvg-name="{name}" tvg-logo="{logo}" '
                      f'group-title="{group}",{name}\n{url}\n')
    pseudo = lambda groups: len(groups) + 2 if groups else 0
    expected = {
        "entries": count,
        "counts": {
            "movie_categories": pseudo(movie_groups),
            "series_categories": pseudo(series_groups),
            "channel_categories": pseudo(channel_groups),
            "movies": movies,
            "series": shows,
            "seasons": seasons,
            "episodes": episodes,
            "channels": channels,
        },
    }
    with open(path + ".expected.json", "w") as out:
        json.dump(expected, out)
    print(json.dumps(expected))


if __name__ == "__main__":
    main()
