"""Writes a PDF of PAGES pages (reportlab), each holding 40 lines of words
and the marker "pageN" on its first line: python3 make_long_pdf.py OUT PAGES"""
import sys

from reportlab.lib.pagesizes import A4
from reportlab.pdfgen import canvas

out, pages = sys.argv[1], int(sys.argv[2])
c = canvas.Canvas(out, pagesize=A4)
for n in range(1, pages + 1):
    y = 800
    c.drawString(72, y, "page%d opens this page" % n)
    for line in range(39):
        y -= 19
        c.drawString(72, y, "line%d of the quick brown fox jumps over the lazy dog" % line)
    c.showPage()
c.save()
