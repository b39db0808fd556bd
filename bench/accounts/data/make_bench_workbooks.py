#!/usr/bin/python3
"""Writes the 2,000-row student workbook that bench_spreadsheet_import reads, as .xlsx (openpyxl)
and as .xls (the same workbook saved by LibreOffice Calc).

Needs Debian's python3-openpyxl and libreoffice-calc-nogui (soffice), for making the files only.
Run with Debian's own python: /usr/bin/python3 make_bench_workbooks.py
"""

import os
import shutil
import subprocess
import tempfile

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS = 2000
GRADES = ["الأول الابتدائي", "الثاني الابتدائي", "الثالث", "4", "الصف الخامس", "السادس الابتدائي"]


def main():
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "الطلاب"
    sheet.append(["قائمة طلاب السنة الدراسية"])
    sheet.append([])
    sheet.append(["ت", "اسم الطالب", "الصف الدراسي", "الشعبة", "هاتف ولي الأمر", "العنوان", "الميلاد"])
    for i in range(1, ROWS + 1):
        sheet.append([i, "طالب القياس رقم %d" % i, GRADES[i % len(GRADES)], "أبج"[i % 3],
                      7700000000 + i, "حي %d - شارع %d" % (i % 50, i % 17), "2015-0%d-1%d" % (i % 9 + 1, i % 10)])
    xlsx = os.path.join(HERE, "students_2000.xlsx")
    book.save(xlsx)
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([shutil.which("soffice"), "--headless", "--convert-to", "xls", "--outdir", out, xlsx],
                       check=True, env=dict(os.environ, HOME=out))
        shutil.copy(os.path.join(out, "students_2000.xls"), os.path.join(HERE, "students_2000.xls"))


if __name__ == "__main__":
    main()
