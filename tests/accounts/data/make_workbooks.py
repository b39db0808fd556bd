#!/usr/bin/python3
"""Writes the workbooks the spreadsheet import tests open.

Needs Debian's python3-openpyxl and libreoffice-calc-nogui (soffice), for making the files only:
the tests read the committed files. Run with Debian's own python: /usr/bin/python3 make_workbooks.py

- students.xlsx (openpyxl) and students.xls (the same workbook saved by LibreOffice Calc as .xls):
  one sheet of 20 new students under punctuated headings, and the rows the import must pass over.
- students_second_sheet.xlsx: a first sheet without the headings, the students on the second.
- balances.xlsx: opening balances written the ways accountants write them.
"""

import os
import shutil
import subprocess
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))

# Grades as people type them; the tests define the school's grades as
# "الأول الابتدائي", "الثاني الابتدائي" and "الثالث الابتدائي".
GRADES = ["الأول الابتدائي", "2", "٣", "الصف الثاني", "الثالث", "الاول الابتدائى"]


def students_rows():
    rows = [["ت", "اسم الطالب:", "الصف (الدراسي)", "الشعبة", "هاتف ولي الأمر", "العنوان"]]
    for i in range(1, 21):
        # Every fourth phone is typed as a number, the rest as text.
        phone = 7701000000 + i if i % 4 == 0 else "0770%07d" % i
        rows.append([i, "طالب مستورد %d" % i, GRADES[i % len(GRADES)], "أ", phone, "حي %d" % i])
    rows.append([None, None, None, None, None, None])              # passed over silently
    rows.append([21, "طالب بلا صف", None, "ب", None, None])          # incomplete
    rows.append([22, "طالب صف غريب", "السابع", "ب", None, None])      # unknown grade
    rows.append([23, "طالب مستورد 3", "الثاني الابتدائي", "ب", None, None])  # the same student again
    return rows


def write_xlsx(path, sheets):
    book = openpyxl.Workbook()
    book.remove(book.active)
    for name, rows in sheets:
        sheet = book.create_sheet(name)
        for row in rows:
            sheet.append(row)
    book.save(path)


def main():
    students = os.path.join(HERE, "students.xlsx")
    write_xlsx(students, [("قائمة الطلاب", students_rows())])

    soffice = shutil.which("soffice")
    if not soffice:
        raise SystemExit("soffice is needed for students.xls")
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([soffice, "--headless", "--convert-to", "xls", "--outdir", out, students],
                       check=True, env=dict(os.environ, HOME=out))
        shutil.copy(os.path.join(out, "students.xls"), os.path.join(HERE, "students.xls"))

    write_xlsx(os.path.join(HERE, "students_second_sheet.xlsx"), [
        ("تعليمات", [["قائمة طلاب السنة الجديدة"], ["الأسماء في الصفحة التالية"]]),
        ("الطلاب", [["الاسم", "الصف", "العنوان"],
                    ["طالبة الصفحة الثانية", "الأول الابتدائي", "الكرادة"]]),
    ])

    write_xlsx(os.path.join(HERE, "balances.xlsx"), [("الأرصدة", [
        ["رقم الحساب", "الحساب", "آخر حركة", "الرصيد الحالي"],
        [1, "سارة أحمد", "2024/05/01", "١٥٠٬٠٠٠ د.ع"],
        [2, "زيد علي", "2024/05/02", 500000],
        [3, "ليلى حسن", "2024/05/03", "75,000 دينار"],
        [4, "اسم لا يطابق", "2024/05/04", 1000],
        [5, "محمد كريم", "2024/05/05", 2000],
        [6, "سارة أحمد", "2024/05/06", "-5"],
        [7, "زيد علي", "2024/05/07", "1.2.3"],
        [8, "ليلى حسن", "2024/05/08", None],
        [None, None, None, 9999],
        [None, "الإجْمَالي", None, 727000],
        [9, "زيد علي", "2024/05/09", "450000"],
    ])])


if __name__ == "__main__":
    main()
