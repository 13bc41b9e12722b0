#!/usr/bin/env python3
"""Generates a goods CSV file as the save operation writes it: cp1251, CR LF,
";" separator, every field quoted, a title row, the 18-column header, the
data rows and the closing empty line.

Usage: gen_goods_csv.py OUT [ROWS]   (ROWS defaults to 1000000)

The values follow a shop's goods base: unique ids, names and barcodes, prices
from a few thousand typical values, small codes mostly at their defaults. Some
names hold ";", quotes (doubled in the file) and line breaks.
"""
import random
import sys

KINDS = ["Молоко", "Кефир", "Сметана", "Творог", "Сыр", "Масло сливочное", "Хлеб", "Батон",
         "Колбаса варёная", "Сосиски", "Пельмени", "Сок", "Вода питьевая", "Лимонад", "Чай чёрный",
         "Кофе молотый", "Сахар", "Соль поваренная", "Мука пшеничная", "Крупа гречневая", "Рис",
         "Макароны", "Печенье", "Конфеты", "Шоколад", "Мармелад", "Яблоки", "Груши", "Бананы",
         "Картофель", "Морковь", "Лук репчатый", "Капуста", "Огурцы", "Помидоры", "Шампунь",
         "Мыло туалетное", "Зубная паста", "Стиральный порошок", "Салфетки бумажные",
         "Губки для посуды", "Батарейки", "Лампа светодиодная", "Пакет-майка", "Корм для кошек"]
ADJECTIVES = ["", "", "", "отборный ", "домашний ", "фермерский ", "классический ", "детский ",
              "особый ", "традиционный ", "натуральный ", "пастеризованный ", "ароматный ",
              "нежный ", "свежий ", "отечественный ", "в ассортименте "]
BRANDS = ["Простоквашино", "Весёлый молочник", "Домик в деревне", "Бабушкино лукошко",
          "Красная цена", "Северное сияние", "Золотой колос", "Южный берег", "Добрый", "Фруктовый сад",
          "Мираторг", "Черкизово", "Агуша", "Алтайская сказка", "Уральские пельмени",
          "Лесная поляна", "Солнечный край", "Волжские просторы", "Сибирский стандарт"]
PACKS = ["", "1 кг", "500 г", "900 г", "0,5 л", "1 л", "1,5 л", "930 мл", "250 г", "400 г",
         "10 шт.", "6 шт.", "300 г", "2 л", "180 г", "95 г"]
FATS = ["", "", "", "2,5%", "3,2%", "15%", "20%", "72,5%", "0,5%"]


def name(rnd):
    parts = [rnd.choice(KINDS)]
    adjective = rnd.choice(ADJECTIVES)
    if adjective:
        parts.insert(0, adjective.strip().capitalize())
        parts[1] = parts[1].lower()
    roll = rnd.random()
    brand = rnd.choice(BRANDS)
    if roll < 0.60:
        parts.append('"%s"' % brand)           # brands in quotes, doubled in the file
    elif roll < 0.80:
        parts.append(brand)
    elif roll < 0.81:
        parts.append(brand + ";" + rnd.choice(BRANDS))
    elif roll < 0.815:
        parts.append(brand + "\r\n" + rnd.choice(PACKS))
    fat = rnd.choice(FATS)
    if fat:
        parts.append(fat)
    pack = rnd.choice(PACKS)
    if pack:
        parts.append(pack)
    parts.append("арт. %d" % rnd.randrange(100, 99999))
    return " ".join(parts)


def pick(rnd, weighted):
    x = rnd.random()
    for value, share in weighted:
        x -= share
        if x < 0:
            return value
    return weighted[-1][0]


def row(rnd, n):
    barcode = "0" if rnd.random() < 0.1 else "46%011d" % rnd.randrange(10 ** 11)
    rubles = int(rnd.lognormvariate(4.5, 1.1)) + 1
    price = rubles * 100 + rnd.choice([0, 0, 0, 50, 90, 99])
    marked = rnd.random() < 0.2
    weighed = rnd.random() < 0.15
    return [str(n), name(rnd), barcode, str(price),
            pick(rnd, [("1", 0.8), ("2", 0.15), ("4", 0.05)]),
            pick(rnd, [("1", 0.7), ("2", 0.2), ("6", 0.1)]),
            str(rnd.randint(1, 5)),
            "33" if marked else pick(rnd, [("1", 0.9), ("4", 0.1)]),
            pick(rnd, [("4", 0.9), ("1", 0.1)]),
            pick(rnd, [("0", 0.7), (str(rnd.randint(1, 16)), 0.3)]),
            "11" if weighed else "0",
            "19780" if marked else "0",
            pick(rnd, [("0", 0.9), ("1", 0.05), ("128", 0.03), ("129", 0.02)]),
            "1",
            "11" if weighed else "0",
            "0", "0",
            pick(rnd, [("0", 0.95), (str(rnd.randint(1, 16)), 0.05)])]


HEADER = ["Id", "Название", "Штрихкод", "Цена", "Система налогообложения", "Номер налога", "Секция",
          "Предмет расчета", "Способ расчета", "Поставщик", "Ед. изм.", "Признак маркировки", "Флаги",
          "Планируемый статус маркированного товара", "Мера количества предмета расчета",
          "Числитель дробной части предмета расчета", "Знаменатель дробной части предмета расчета",
          "Номер агента"]


def line(fields):
    # Line breaks inside a field are CR LF too, as the save writes them.
    return ";".join('"' + f.replace('"', '""') + '"' for f in fields) + "\r\n"


def main():
    args = sys.argv[1:]
    # A help request or a mistyped call gets the usage, never a file named after it.
    if not 1 <= len(args) <= 2 or args[0].startswith("-") or (len(args) == 2 and not args[1].isdigit()):
        stream = sys.stdout if args and args[0] in ("-h", "--help") else sys.stderr
        print(__doc__.strip(), file=stream)
        sys.exit(0 if stream is sys.stdout else 2)
    out = args[0]
    count = int(args[1]) if len(args) > 1 else 1000000
    rnd = random.Random(20240601)
    with open(out, "w", encoding="cp1251", newline="") as f:
        f.write(line(["Таблица товаров. 5.1"]))
        f.write(line(HEADER))
        for n in range(1, count + 1):
            f.write(line(row(rnd, n)))
        f.write("\r\n")


if __name__ == "__main__":
    main()
