#!/bin/sh
# Makes the corpus of RTF files written by LibreOffice (tests/data/rtf/lo/):
# for every source document below, NAME.rtf as LibreOffice saves it and
# NAME.txt, LibreOffice's own plain-text reading of that RTF (UTF-8). The unit
# tests check that our reader gets the same text. Run once, commit the output.
#
# Needs LibreOffice Writer: apt-get install --no-install-recommends libreoffice-writer-nogui
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out="$here/../data/rtf/lo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"
soffice() { command soffice --headless --norestore "-env:UserInstallation=$profile" "$@" >/dev/null 2>&1; }

mkdir -p "$work/src" "$work/rtf" "$work/txt" "$out"

# A 4x3 red PNG, for the picture document.
png=iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGM4wcUFRww4OQDSJwpRuz3l0wAAAABJRU5ErkJggg==

cat > "$work/src/formats.html" <<'HTML'
<html><head><meta charset="utf-8"></head><body>
<p>Привет, <b>мир</b>! Plain English, <i>курсив</i>, <u>underlined</u>, <s>зачёркнуто</s>.</p>
<p style="text-align:center"><span style="color:#ff0000">Красный по центру</span></p>
<p style="text-align:right"><span style="font-family:'DejaVu Sans Mono'; font-size:8pt">Моноширинный 8 pt</span></p>
<p style="text-align:justify; margin-left:1cm">Отступ слева и выравнивание по ширине. Ещё немного текста, чтобы строка была длиннее.</p>
<p>H<sub>2</sub>O и x<sup>2</sup>, <span style="background:#ffff00">жёлтый фон</span>.</p>
<p></p>
<p>После пустого абзаца.</p>
</body></html>
HTML

cat > "$work/src/tables.html" <<'HTML'
<html><head><meta charset="utf-8"></head><body>
<p>До таблицы</p>
<table border="1">
<tr><th>Имя</th><th>Value</th><th>Дата</th></tr>
<tr><td>один</td><td>two</td><td>03.04.2025</td></tr>
<tr><td>три<br>строки</td><td></td><td>end</td></tr>
</table>
<p>Между таблицами</p>
<table border="1"><tr><td>внешняя</td><td><table border="1"><tr><td>вложенная</td><td>nested</td></tr></table></td></tr></table>
<p>После таблиц</p>
</body></html>
HTML

cat > "$work/src/characters.html" <<'HTML'
<html><head><meta charset="utf-8"></head><body>
<p>Кавычки «ёлочки» и “English” ‘single’ — тире – минус.</p>
<p>Греческий αβγ, польский żółć, турецкий ğış, символы € № © ½ 😀.</p>
<p>Неразрывный&nbsp;пробел и {скобки} с \обратной\ чертой.</p>
<ul><li>Первый пункт</li><li>Second item</li></ul>
<ol><li>Нумерованный</li><li>список</li></ol>
</body></html>
HTML

cat > "$work/src/lists.html" <<'HTML'
<html><head><meta charset="utf-8"></head><body>
<p>Список покупок:</p>
<ul><li>Хлеб</li><li>Молоко и <b>сыр</b></li></ul>
<p>Дела:</p>
<ol><li>Позвонить</li><li>Написать письмо</li><li>Купить билеты</li></ol>
<p style="text-align:center">По центру</p>
<p style="text-align:right">Справа</p>
<p style="text-align:justify">По ширине: строка, которая длиннее, чтобы выравнивание по ширине было видно.</p>
<ol><li>Снова первый</li><li>Второй<ol type="a"><li>вложенный</li><li>ещё один</li></ol></li><li>Третий</li></ol>
</body></html>
HTML

cat > "$work/src/picture.html" <<HTML
<html><head><meta charset="utf-8"></head><body>
<p>Картинка: <img src="data:image/png;base64,$png" width="40" height="30"> после картинки.</p>
<p><span style="font-size:16pt">Крупно</span> и <span style="font-size:6pt">мелко</span>.</p>
</body></html>
HTML

( cd "$work/src" && soffice --infilter="HTML (StarWriter)" --convert-to rtf --outdir "$work/rtf" ./*.html )
( cd "$work/rtf" && soffice --convert-to "txt:Text (encoded):UTF8" --outdir "$work/txt" ./*.rtf )

for rtf in "$work"/rtf/*.rtf; do
    name=$(basename "$rtf" .rtf)
    [ -s "$work/txt/$name.txt" ] || { echo "LibreOffice gave no text for $name" >&2; exit 1; }
    cp "$rtf" "$out/$name.rtf"
    cp "$work/txt/$name.txt" "$out/$name.txt"
    echo "$out/$name.rtf"
done
