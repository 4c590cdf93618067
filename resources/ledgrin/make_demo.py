#!/usr/bin/env python3
"""Writes Ledgrin's demo files: demo-data.xml (certificates in every state and kind) and
demo-signatureuser.xml (an exporter signature drawn here with ImageMagick). Run it from this folder;
its output is kept beside it, so the demo needs neither Python nor ImageMagick."""
import base64
import subprocess
import tempfile

VESSELS = [("Norðborg", "KG 690", "OW2345"), ("Gullfinnur", "TG 1", "XPXX"), ("Sjúrðarberg", "FD 370", "OW2208"),
           ("Polarfisk", "VA 12", "OW2102")]
SPECIES = ["COD", "HAD", "POK", "RED", "GHL"]


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def cert(n, kind, status, day, sent=None, confirm=None, reject=None, remark="", invoice=0, country="EU",
         validation="", rejectedby="", rejectedmsg="", lines=()):
    def dt(d):
        return f"2026-{d}" if d else ""
    attrs = (f'id="{{D3A0{n:04d}-5E1F-4C2D-9E8F-0000000{n:05d}}}" type="{kind}" status="{status}" number="{n}" '
             f'regdate="{dt(day)}" sentdate="{dt(sent)}" confirmdate="{dt(confirm)}" rejectdate="{dt(reject)}" '
             f'systembuild="2.0.0 (Build 1)"')
    out = [f"    <certificate {attrs}>",
           "      <header><message/><sendstatuschange>no</sendstatuschange><attachpdffile>no</attachpdffile>"
           f"<importcountry>{country}</importcountry></header>",
           "      <exportedby><name>Fiskavirkið P/F</name><address>Vestara Bryggja 1, FO-100 Tórshavn</address>"
           f"<sign>Jógvan Joensen</sign><signdate>2026-{day[:5]}T00:00:00</signdate>"
           "<signatureimageid>{DE5A0001-0000-4000-8000-000000000001}</signatureimageid></exportedby>",
           f"      <validation><no>{validation}</no><name/><address/><tel/><email/><employee/><sign/><signdate/>"
           "<signatureimage>0</signatureimage><stamp>0</stamp></validation>",
           # Every certificate carries its transport, so an open one can be sent as it stands.
           "      <transport><container>"
           + "".join(f'<add id="MSKU{1234565 + 1111 * (n % 7) + i}"/>' for i in range(2))
           + "</container><departurecountry>Faroe Islands</departurecountry>"
           "<departureplace>Tórshavn</departureplace><exporter><add addr=\"Smyril Line P/F\"/>"
           "<add addr=\"Yviri við Strond 1, FO-110 Tórshavn\"/></exporter><vessel>Norröna</vessel><flight/>"
           "<truck/><railway/><other/></transport>",
           f"      <rejectedby>{esc(rejectedby)}</rejectedby><rejectedmsg>{esc(rejectedmsg)}</rejectedmsg>",
           f"      <invoiceno>{invoice}</invoiceno><remark>{esc(remark)}</remark>",
           "      <importerdec><nameandaddress>Grimsby Fish Merchants Ltd&#13;\nFish Dock Road&#13;\n"
           "Grimsby DN31 3NW, United Kingdom</nameandaddress><seal/><prodcncode>0302 51 10</prodcncode>"
           "<signatureimageid/></importerdec>"]
    if kind == "advanced":
        out.append("      <items>")
        for i, (species, weight) in enumerate(lines):
            name, regno, callsign = VESSELS[i % len(VESSELS)]
            out.append(f"        <item><trip><start>2026-02-0{i + 1}T06:00:00</start><end>2026-02-1{i}T18:00:00</end>"
                       f"<management>ITQ</management><logbookno>{5500 + i}</logbookno><master>Óli Petersen</master>"
                       f"<catcharea>Vb</catcharea></trip><vessel><name>{name}</name><regno>{regno}</regno>"
                       f"<callsign>{callsign}</callsign><licensno>{120 + i}</licensno>"
                       f"<licensvalidto>2026-12-31T00:00:00</licensvalidto></vessel><product><code>0302 51 10</code>"
                       f"<species>{species}</species><weight>{weight:.2f}</weight></product></item>")
        out.append("      </items>")
    else:
        out.append("      <proddescription>Frosin flakahold</proddescription><management>ITQ</management><products>")
        for species, weight in lines:
            out.append(f"        <product><code>0304 71</code><species>{species}</species>"
                       f"<weight>{weight:.2f}</weight></product>")
        out.append("      </products><vessels>")
        for i in range(2):
            name, regno, callsign = VESSELS[i]
            out.append(f"        <vessel><name>{name}</name><regno>{regno}</regno><callsign>{callsign}</callsign>"
                       f"<licensno>{130 + i}</licensno><licensvalidto>2026-12-31T00:00:00</licensvalidto>"
                       f"<weight>{sum(w for _, w in lines) / 2:.2f}</weight></vessel>")
        out.append("      </vessels>")
    out.append("    </certificate>")
    return "\n".join(out)


def write_data():
    certs = [
        cert(101, "advanced", "open", "03-02T09:14:00", remark="Til Grimsby, bíðar eftir bili", invoice=2231,
             country="UK", lines=[("COD", 12450), ("HAD", 3120.5)]),
        cert(102, "simple", "open", "03-03T10:02:00", invoice=0, lines=[("COD", 800), ("POK", 410)]),
        cert(103, "advanced", "open", "03-04T13:40:00", remark="Japan, frosið", invoice=2240, country="JAPAN",
             lines=[("GHL", 5400)]),
        cert(104, "advanced", "open", "03-05T08:25:00", invoice=2245, lines=[("COD", 950), ("cod", 120), ("RED", 75)]),
        cert(97, "advanced", "waiting", "02-24T11:00:00", sent="02-25T09:30:00", invoice=2190,
             lines=[("COD", 20300)]),
        cert(98, "simple", "waiting", "02-26T14:10:00", sent="02-27T08:05:00", invoice=2201, country="UK",
             lines=[("HAD", 640), ("COD", 1200)]),
        cert(90, "advanced", "confirmed", "02-10T09:00:00", sent="02-10T15:00:00", confirm="02-12T10:20:00",
             validation="2026-0412", invoice=2104, lines=[("COD", 15000), ("HAD", 2200)]),
        cert(91, "simple", "confirmed", "02-11T10:30:00", sent="02-11T16:00:00", confirm="02-13T09:45:00",
             validation="2026-0419", invoice=2110, country="UK", lines=[("POK", 3300)]),
        cert(92, "advanced", "confirmed", "02-14T08:00:00", sent="02-14T12:00:00", confirm="02-16T11:10:00",
             validation="2026-0431", invoice=2121, lines=[("RED", 1800)]),
        cert(95, "advanced", "rejected", "02-18T09:20:00", sent="02-18T13:00:00", reject="02-19T10:00:00",
             rejectedby="Hanna Olsen", rejectedmsg="Vektin á fiskaslagi samsvarar ikki við avreiðingina",
             invoice=2160, lines=[("COD", 4100)]),
    ]
    data = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<data>\n  <version>1</version>\n  <certificates>\n'
            + "\n".join(certs) + "\n  </certificates>\n</data>\n")
    with open("demo-data.xml", "wb") as f:
        f.write(data.encode("latin-1"))


def write_signature():

    with tempfile.NamedTemporaryFile(suffix=".jpg") as jpg:
        subprocess.run(["convert", "-size", "170x50", "xc:white", "-fill", "#1a237e", "-pointsize", "22",
                        "-font", "DejaVu-Serif-Italic", "-annotate", "+10+34", "J. Joensen", "-quality", "85",
                        jpg.name], check=True)
        text = base64.encodebytes(open(jpg.name, "rb").read()).decode("ascii").replace("\n", "\r\n").strip()
    sig = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n<data>\n  <version>1</version>\n  <signatures>\n'
           '    <signature guid="{DE5A0001-0000-4000-8000-000000000001}" use="true"><![CDATA['
           + text + ']]></signature>\n  </signatures>\n</data>\n')
    with open("demo-signatureuser.xml", "wb") as f:
        f.write(sig.encode("latin-1"))


if __name__ == "__main__":
    write_data()
    write_signature()
