-- Report templates of the demo: one per report key (made by reports/make-sql from reports/*.json).
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\CHECK_KASSENBESTAND', 'Kassensturz 80 mm', '{
 "kivoReport": 1,
 "name": "Kassensturz 80 mm",
 "page": {
  "paper": "Roll80",
  "width": 80,
  "height": 297,
  "left": 4,
  "top": 4,
  "right": 4,
  "bottom": 4,
  "roll": true
 },
 "title": {
  "height": 20,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     72,
     5
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 11,
     "bold": true
    },
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     6,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "STRASSE",
    "align": "center"
   },
   {
    "type": "memo",
    "rect": [
     0,
     10,
     72,
     4
    ],
    "text": "",
    "pipeline": "Firmendaten",
    "field": "ORT",
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     14,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "UST_ID",
    "align": "center"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "Daten",
   "detail": {
    "height": 33,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       72,
       5
      ],
      "text": "Kassensturz",
      "font": {
       "family": "DejaVu Sans",
       "size": 11,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       7,
       30,
       4
      ],
      "text": "Kasse"
     },
     {
      "type": "field",
      "rect": [
       32,
       7,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Kasse",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       11,
       30,
       4
      ],
      "text": "Kassenbestand"
     },
     {
      "type": "field",
      "rect": [
       32,
       11,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Kassenbestand",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       15,
       30,
       4
      ],
      "text": "Zaehlbestand"
     },
     {
      "type": "field",
      "rect": [
       32,
       15,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Zaehlbestand",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       19,
       30,
       4
      ],
      "text": "Differenz"
     },
     {
      "type": "field",
      "rect": [
       32,
       19,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Differenz",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       23,
       30,
       4
      ],
      "text": "Zaehldatum"
     },
     {
      "type": "field",
      "rect": [
       32,
       23,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Zaehldatum",
      "format": "dd.mm.yyyy hh:nn",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       27,
       30,
       4
      ],
      "text": "Erstellt von"
     },
     {
      "type": "field",
      "rect": [
       32,
       27,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Erstellt von",
      "align": "right"
     }
    ]
   }
  }
 ]
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\KASSENBON', 'Kassenbon 80 mm', '{
 "kivoReport": 1,
 "name": "Kassenbon 80 mm",
 "page": {
  "paper": "Roll80",
  "width": 80,
  "height": 297,
  "left": 4,
  "top": 4,
  "right": 4,
  "bottom": 4,
  "roll": true
 },
 "title": {
  "height": 20,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     72,
     5
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 11,
     "bold": true
    },
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     6,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "STRASSE",
    "align": "center"
   },
   {
    "type": "memo",
    "rect": [
     0,
     10,
     72,
     4
    ],
    "text": "",
    "pipeline": "Firmendaten",
    "field": "ORT",
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     14,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "UST_ID",
    "align": "center"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "BonKopf",
   "detail": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       12,
       4
      ],
      "text": "Bon",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       12,
       0,
       20,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BELEGNUMMER",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BELEGDATUM",
      "format": "dd.mm.yyyy hh:nn",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       12,
       4
      ],
      "text": "Kasse"
     },
     {
      "type": "field",
      "rect": [
       12,
       5,
       10,
       4
      ],
      "pipeline": "BonKopf",
      "field": "KASSENNUMMER"
     },
     {
      "type": "field",
      "rect": [
       30,
       5,
       42,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BEDIENER",
      "align": "right"
     }
    ]
   }
  },
  {
   "pipeline": "BonPositionen",
   "header": {
    "height": 6,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       40,
       4
      ],
      "text": "Artikel",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       50,
       0,
       22,
       4
      ],
      "text": "Betrag",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "line",
      "rect": [
       0,
       5,
       72,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   },
   "detail": {
    "height": 8,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       50,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "BEZEICHNUNG",
      "stretch": true
     },
     {
      "type": "field",
      "rect": [
       0,
       4,
       10,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "MENGE",
      "format": "0.##"
     },
     {
      "type": "label",
      "rect": [
       10,
       4,
       3,
       4
      ],
      "text": "x"
     },
     {
      "type": "field",
      "rect": [
       13,
       4,
       20,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "EPREIS",
      "format": "#,##0.00"
     },
     {
      "type": "field",
      "rect": [
       34,
       4,
       12,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "MWSTPROZ",
      "format": "0.## %"
     },
     {
      "type": "field",
      "rect": [
       50,
       0,
       22,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "GPREIS",
      "format": "#,##0.00",
      "align": "right"
     }
    ]
   },
   "children": [
    {
     "pipeline": "Seriennummern",
     "detail": {
      "height": 4,
      "elements": [
       {
        "type": "label",
        "rect": [
         2,
         0,
         8,
         4
        ],
        "text": "SN:"
       },
       {
        "type": "field",
        "rect": [
         10,
         0,
         62,
         4
        ],
        "pipeline": "Seriennummern",
        "field": "Seriennummer",
        "stretch": true
       }
      ]
     }
    }
   ],
   "footer": {
    "height": 2,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       72,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "BonKopf",
   "detail": {
    "height": 22,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       30,
       4
      ],
      "text": "Summe",
      "font": {
       "family": "DejaVu Sans",
       "size": 11,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BSUMME",
      "format": "#,##0.00 €",
      "font": {
       "family": "DejaVu Sans",
       "size": 11,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       6,
       40,
       4
      ],
      "pipeline": "BonKopf",
      "field": "ZAHLART_NAME"
     },
     {
      "type": "field",
      "rect": [
       40,
       6,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "GEGEBEN",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       10,
       40,
       4
      ],
      "text": "Zurück"
     },
     {
      "type": "field",
      "rect": [
       40,
       10,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "ZURUECK",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       15,
       25,
       4
      ],
      "text": "enth. MwSt"
     },
     {
      "type": "field",
      "rect": [
       40,
       15,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "MSUMME",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       19,
       72,
       4
      ],
      "pipeline": "BonKopf",
      "field": "ZAHLART_LANG",
      "stretch": true
     }
    ]
   }
  },
  {
   "pipeline": "TSEDaten",
   "detail": {
    "height": 64,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       26,
       4
      ],
      "text": "TSE-Transaktion",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       0,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Transaktionsnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       4,
       26,
       4
      ],
      "text": "Signaturzähler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       4,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Signaturzaehler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       8,
       26,
       4
      ],
      "text": "Start",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       8,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Startzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       12,
       26,
       4
      ],
      "text": "Ende",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       12,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Endzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       16,
       26,
       4
      ],
      "text": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       16,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 6
      },
      "stretch": true
     },
     {
      "type": "qrcode",
      "rect": [
       16.0,
       22,
       40,
       40
      ],
      "pipeline": "TSEDaten",
      "field": "QRCode"
     }
    ]
   }
  }
 ],
 "summary": {
  "height": 8,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     2,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "FUSSTEXT",
    "align": "center",
    "stretch": true
   }
  ]
 }
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\KASSENBON_STORNO', 'Stornobon 80 mm', '{
 "kivoReport": 1,
 "name": "Stornobon 80 mm",
 "page": {
  "paper": "Roll80",
  "width": 80,
  "height": 297,
  "left": 4,
  "top": 4,
  "right": 4,
  "bottom": 4,
  "roll": true
 },
 "title": {
  "height": 20,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     72,
     5
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 11,
     "bold": true
    },
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     6,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "STRASSE",
    "align": "center"
   },
   {
    "type": "memo",
    "rect": [
     0,
     10,
     72,
     4
    ],
    "text": "",
    "pipeline": "Firmendaten",
    "field": "ORT",
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     14,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "UST_ID",
    "align": "center"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "BonKopf",
   "detail": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       12,
       4
      ],
      "text": "Storno",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       12,
       0,
       20,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BELEGNUMMER",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BELEGDATUM",
      "format": "dd.mm.yyyy hh:nn",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       12,
       4
      ],
      "text": "Kasse"
     },
     {
      "type": "field",
      "rect": [
       12,
       5,
       10,
       4
      ],
      "pipeline": "BonKopf",
      "field": "KASSENNUMMER"
     },
     {
      "type": "field",
      "rect": [
       30,
       5,
       42,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BEDIENER",
      "align": "right"
     }
    ]
   }
  },
  {
   "pipeline": "BonPositionen",
   "header": {
    "height": 6,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       40,
       4
      ],
      "text": "Artikel",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       50,
       0,
       22,
       4
      ],
      "text": "Betrag",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "line",
      "rect": [
       0,
       5,
       72,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   },
   "detail": {
    "height": 8,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       50,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "BEZEICHNUNG",
      "stretch": true
     },
     {
      "type": "field",
      "rect": [
       0,
       4,
       10,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "MENGE",
      "format": "0.##"
     },
     {
      "type": "label",
      "rect": [
       10,
       4,
       3,
       4
      ],
      "text": "x"
     },
     {
      "type": "field",
      "rect": [
       13,
       4,
       20,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "EPREIS",
      "format": "#,##0.00"
     },
     {
      "type": "field",
      "rect": [
       34,
       4,
       12,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "MWSTPROZ",
      "format": "0.## %"
     },
     {
      "type": "field",
      "rect": [
       50,
       0,
       22,
       4
      ],
      "pipeline": "BonPositionen",
      "field": "GPREIS",
      "format": "#,##0.00",
      "align": "right"
     }
    ]
   },
   "children": [
    {
     "pipeline": "Seriennummern",
     "detail": {
      "height": 4,
      "elements": [
       {
        "type": "label",
        "rect": [
         2,
         0,
         8,
         4
        ],
        "text": "SN:"
       },
       {
        "type": "field",
        "rect": [
         10,
         0,
         62,
         4
        ],
        "pipeline": "Seriennummern",
        "field": "Seriennummer",
        "stretch": true
       }
      ]
     }
    }
   ],
   "footer": {
    "height": 2,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       72,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "BonKopf",
   "detail": {
    "height": 22,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       30,
       4
      ],
      "text": "Summe",
      "font": {
       "family": "DejaVu Sans",
       "size": 11,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "BSUMME",
      "format": "#,##0.00 €",
      "font": {
       "family": "DejaVu Sans",
       "size": 11,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       6,
       40,
       4
      ],
      "pipeline": "BonKopf",
      "field": "ZAHLART_NAME"
     },
     {
      "type": "field",
      "rect": [
       40,
       6,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "GEGEBEN",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       10,
       40,
       4
      ],
      "text": "Zurück"
     },
     {
      "type": "field",
      "rect": [
       40,
       10,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "ZURUECK",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       15,
       25,
       4
      ],
      "text": "enth. MwSt"
     },
     {
      "type": "field",
      "rect": [
       40,
       15,
       32,
       4
      ],
      "pipeline": "BonKopf",
      "field": "MSUMME",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       19,
       72,
       4
      ],
      "pipeline": "BonKopf",
      "field": "ZAHLART_LANG",
      "stretch": true
     }
    ]
   }
  },
  {
   "pipeline": "TSEDaten",
   "detail": {
    "height": 64,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       26,
       4
      ],
      "text": "TSE-Transaktion",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       0,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Transaktionsnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       4,
       26,
       4
      ],
      "text": "Signaturzähler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       4,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Signaturzaehler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       8,
       26,
       4
      ],
      "text": "Start",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       8,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Startzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       12,
       26,
       4
      ],
      "text": "Ende",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       12,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Endzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       16,
       26,
       4
      ],
      "text": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       16,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 6
      },
      "stretch": true
     },
     {
      "type": "qrcode",
      "rect": [
       16.0,
       22,
       40,
       40
      ],
      "pipeline": "TSEDaten",
      "field": "QRCode"
     }
    ]
   }
  }
 ],
 "summary": {
  "height": 8,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     2,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "FUSSTEXT",
    "align": "center",
    "stretch": true
   }
  ]
 }
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\KASSENBUCH', 'Kassenbuch A4', '{
 "kivoReport": 1,
 "name": "Kassenbuch A4",
 "page": {
  "paper": "A4",
  "width": 210,
  "height": 297,
  "left": 15,
  "top": 12,
  "right": 15,
  "bottom": 12,
  "roll": false
 },
 "title": {
  "height": 24,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     180,
     6
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 14,
     "bold": true
    }
   },
   {
    "type": "label",
    "rect": [
     0,
     8,
     60,
     6
    ],
    "text": "Kassenbuch",
    "font": {
     "family": "DejaVu Sans",
     "size": 12,
     "bold": true
    }
   },
   {
    "type": "field",
    "rect": [
     0,
     15,
     100,
     4
    ],
    "pipeline": "KassenbuchKopf",
    "field": "Zeitraum"
   },
   {
    "type": "label",
    "rect": [
     110,
     15,
     35,
     4
    ],
    "text": "Anfangsbestand"
   },
   {
    "type": "field",
    "rect": [
     145,
     15,
     35,
     4
    ],
    "pipeline": "KassenbuchKopf",
    "field": "StartSaldo",
    "format": "#,##0.00",
    "align": "right"
   }
  ]
 },
 "pageFooter": {
  "height": 6,
  "elements": [
   {
    "type": "pagenumber",
    "rect": [
     0,
     1,
     180,
     4
    ],
    "text": "Seite %1 von %2",
    "align": "right"
   },
   {
    "type": "date",
    "rect": [
     0,
     1,
     40,
     4
    ],
    "text": "dd.mm.yyyy hh:nn"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "Kassenbuch",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Buchungen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       34,
       4
      ],
      "text": "Datum",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       34,
       5,
       26,
       4
      ],
      "text": "Quelle",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       60,
       5,
       22,
       4
      ],
      "text": "Belegnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       82,
       5,
       50,
       4
      ],
      "text": "Buchungstext",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       132,
       5,
       24,
       4
      ],
      "text": "Zu / Abgang",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       156,
       5,
       24,
       4
      ],
      "text": "Kasse",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       34,
       4
      ],
      "pipeline": "Kassenbuch",
      "field": "Datum",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       34,
       0,
       26,
       4
      ],
      "pipeline": "Kassenbuch",
      "field": "Quelle",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       60,
       0,
       22,
       4
      ],
      "pipeline": "Kassenbuch",
      "field": "Belegnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       82,
       0,
       50,
       4
      ],
      "pipeline": "Kassenbuch",
      "field": "Buchungstext",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       132,
       0,
       24,
       4
      ],
      "pipeline": "Kassenbuch",
      "field": "Zu / Abgang",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       156,
       0,
       24,
       4
      ],
      "pipeline": "Kassenbuch",
      "field": "Kasse",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  }
 ],
 "summary": {
  "height": 8,
  "elements": [
   {
    "type": "label",
    "rect": [
     110,
     2,
     35,
     4
    ],
    "text": "Endbestand",
    "font": {
     "family": "DejaVu Sans",
     "size": 9,
     "bold": true
    }
   },
   {
    "type": "field",
    "rect": [
     145,
     2,
     35,
     4
    ],
    "pipeline": "KassenbuchKopf",
    "field": "EndSaldo",
    "format": "#,##0.00",
    "font": {
     "family": "DejaVu Sans",
     "size": 9,
     "bold": true
    },
    "align": "right"
   }
  ]
 }
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\LIEFERSCHEIN', 'Lieferschein A4', '{
 "kivoReport": 1,
 "name": "Lieferschein A4",
 "page": {
  "paper": "A4",
  "width": 210,
  "height": 297,
  "left": 15,
  "top": 12,
  "right": 15,
  "bottom": 12,
  "roll": false
 },
 "title": {
  "height": 40,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     180,
     6
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 14,
     "bold": true
    }
   },
   {
    "type": "label",
    "rect": [
     0,
     8,
     60,
     6
    ],
    "text": "Lieferschein",
    "font": {
     "family": "DejaVu Sans",
     "size": 12,
     "bold": true
    }
   },
   {
    "type": "field",
    "rect": [
     120,
     8,
     60,
     4
    ],
    "pipeline": "LS_Kopfdaten",
    "field": "Belegnummer",
    "align": "right"
   },
   {
    "type": "field",
    "rect": [
     0,
     18,
     100,
     4
    ],
    "pipeline": "LS_Kopfdaten",
    "field": "Kunde Name 1"
   },
   {
    "type": "field",
    "rect": [
     0,
     22,
     100,
     4
    ],
    "pipeline": "LS_Kopfdaten",
    "field": "Kunde Straße"
   },
   {
    "type": "field",
    "rect": [
     0,
     26,
     100,
     4
    ],
    "pipeline": "LS_Kopfdaten",
    "field": "Kunde Ort"
   },
   {
    "type": "field",
    "rect": [
     120,
     18,
     60,
     4
    ],
    "pipeline": "LS_Kopfdaten",
    "field": "Belegdatum",
    "align": "right"
   }
  ]
 },
 "pageFooter": {
  "height": 6,
  "elements": [
   {
    "type": "pagenumber",
    "rect": [
     0,
     1,
     180,
     4
    ],
    "text": "Seite %1 von %2",
    "align": "right"
   },
   {
    "type": "date",
    "rect": [
     0,
     1,
     40,
     4
    ],
    "text": "dd.mm.yyyy hh:nn"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "LS_Positionen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Positionen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       16,
       4
      ],
      "text": "Position",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       16,
       5,
       30,
       4
      ],
      "text": "Artikelnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       46,
       5,
       90,
       4
      ],
      "text": "Bezeichnung",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       136,
       5,
       20,
       4
      ],
      "text": "Menge",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       16,
       4
      ],
      "pipeline": "LS_Positionen",
      "field": "Position",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       16,
       0,
       30,
       4
      ],
      "pipeline": "LS_Positionen",
      "field": "Artikelnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       46,
       0,
       90,
       4
      ],
      "pipeline": "LS_Positionen",
      "field": "Bezeichnung",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       136,
       0,
       20,
       4
      ],
      "pipeline": "LS_Positionen",
      "field": "Menge",
      "format": "0.##",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  }
 ]
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\MANUELLE_BUCHUNG', 'Manuelle Buchung 80 mm', '{
 "kivoReport": 1,
 "name": "Manuelle Buchung 80 mm",
 "page": {
  "paper": "Roll80",
  "width": 80,
  "height": 297,
  "left": 4,
  "top": 4,
  "right": 4,
  "bottom": 4,
  "roll": true
 },
 "title": {
  "height": 20,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     72,
     5
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 11,
     "bold": true
    },
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     6,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "STRASSE",
    "align": "center"
   },
   {
    "type": "memo",
    "rect": [
     0,
     10,
     72,
     4
    ],
    "text": "",
    "pipeline": "Firmendaten",
    "field": "ORT",
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     14,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "UST_ID",
    "align": "center"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "Daten",
   "detail": {
    "height": 45,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       72,
       5
      ],
      "text": "Manuelle Buchung",
      "font": {
       "family": "DejaVu Sans",
       "size": 11,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       7,
       30,
       4
      ],
      "text": "Datum"
     },
     {
      "type": "field",
      "rect": [
       32,
       7,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Datum",
      "format": "dd.mm.yyyy hh:nn",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       11,
       30,
       4
      ],
      "text": "Betrag"
     },
     {
      "type": "field",
      "rect": [
       32,
       11,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Betrag",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       15,
       30,
       4
      ],
      "text": "Zweck"
     },
     {
      "type": "field",
      "rect": [
       32,
       15,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Zweck",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       19,
       30,
       4
      ],
      "text": "Beleg"
     },
     {
      "type": "field",
      "rect": [
       32,
       19,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Beleg",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       23,
       30,
       4
      ],
      "text": "Lfd.Nummer"
     },
     {
      "type": "field",
      "rect": [
       32,
       23,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Lfd.Nummer",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       27,
       30,
       4
      ],
      "text": "Enthaltene MwSt"
     },
     {
      "type": "field",
      "rect": [
       32,
       27,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Enthaltene MwSt",
      "format": "0.## %",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       31,
       30,
       4
      ],
      "text": "Konto"
     },
     {
      "type": "field",
      "rect": [
       32,
       31,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Konto",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       35,
       30,
       4
      ],
      "text": "Erstellt von"
     },
     {
      "type": "field",
      "rect": [
       32,
       35,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Erstellt von",
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       0,
       39,
       30,
       4
      ],
      "text": "Kasse"
     },
     {
      "type": "field",
      "rect": [
       32,
       39,
       40,
       4
      ],
      "pipeline": "Daten",
      "field": "Kasse",
      "align": "right"
     }
    ]
   }
  },
  {
   "pipeline": "TSEDaten",
   "detail": {
    "height": 64,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       26,
       4
      ],
      "text": "TSE-Transaktion",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       0,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Transaktionsnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       4,
       26,
       4
      ],
      "text": "Signaturzähler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       4,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Signaturzaehler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       8,
       26,
       4
      ],
      "text": "Start",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       8,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Startzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       12,
       26,
       4
      ],
      "text": "Ende",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       12,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Endzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       16,
       26,
       4
      ],
      "text": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       16,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 6
      },
      "stretch": true
     },
     {
      "type": "qrcode",
      "rect": [
       16.0,
       22,
       40,
       40
      ],
      "pipeline": "TSEDaten",
      "field": "QRCode"
     }
    ]
   }
  }
 ]
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\VK_KAS_ABSCHLUSS', 'Kassenabschluss A4', '{
 "kivoReport": 1,
 "name": "Kassenabschluss A4",
 "page": {
  "paper": "A4",
  "width": 210,
  "height": 297,
  "left": 15,
  "top": 12,
  "right": 15,
  "bottom": 12,
  "roll": false
 },
 "title": {
  "height": 24,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     180,
     6
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 14,
     "bold": true
    }
   },
   {
    "type": "label",
    "rect": [
     0,
     8,
     100,
     6
    ],
    "text": "Kassenabschluss (Z-Bon)",
    "font": {
     "family": "DejaVu Sans",
     "size": 12,
     "bold": true
    }
   }
  ]
 },
 "pageFooter": {
  "height": 6,
  "elements": [
   {
    "type": "pagenumber",
    "rect": [
     0,
     1,
     180,
     4
    ],
    "text": "Seite %1 von %2",
    "align": "right"
   },
   {
    "type": "date",
    "rect": [
     0,
     1,
     40,
     4
    ],
    "text": "dd.mm.yyyy hh:nn"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "Abschluss_Kopf",
   "detail": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       20,
       4
      ],
      "text": "Kasse"
     },
     {
      "type": "field",
      "rect": [
       20,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Kopf",
      "field": "KASSEN_ID"
     },
     {
      "type": "label",
      "rect": [
       45,
       0,
       25,
       4
      ],
      "text": "Z-Nummer"
     },
     {
      "type": "field",
      "rect": [
       70,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Kopf",
      "field": "LFD_NUMMER"
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Kopf",
      "field": "DATUM",
      "format": "dd.mm.yyyy hh:nn"
     },
     {
      "type": "field",
      "rect": [
       140,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Kopf",
      "field": "ERSTELLT_NAME"
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Gebucht",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Gebuchte Belege",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       40,
       4
      ],
      "text": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       62,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       78,
       5,
       22,
       4
      ],
      "text": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       122,
       5,
       20,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       142,
       5,
       18,
       4
      ],
      "text": "MSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       160,
       5,
       20,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       62,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       78,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       122,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       142,
       0,
       18,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "MSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       160,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Gebucht",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Storno",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Stornierte Belege",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       40,
       4
      ],
      "text": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       62,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       78,
       5,
       22,
       4
      ],
      "text": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       122,
       5,
       20,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       142,
       5,
       18,
       4
      ],
      "text": "MSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       160,
       5,
       20,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       62,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       78,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       122,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       142,
       0,
       18,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "MSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       160,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Storno",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Zahlarten",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Zahlarten",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       40,
       4
      ],
      "text": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       62,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       78,
       5,
       22,
       4
      ],
      "text": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       122,
       5,
       20,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       142,
       5,
       18,
       4
      ],
      "text": "MSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       160,
       5,
       20,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       62,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       78,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       122,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       142,
       0,
       18,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "MSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       160,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Zahlarten",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Zahlarten_Storno",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Zahlarten der Stornos",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       40,
       4
      ],
      "text": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       62,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       78,
       5,
       22,
       4
      ],
      "text": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       122,
       5,
       20,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       142,
       5,
       18,
       4
      ],
      "text": "MSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       160,
       5,
       20,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       62,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       78,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       122,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       142,
       0,
       18,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "MSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       160,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Storno",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Zahlarten stornierter Rechnungen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       40,
       4
      ],
      "text": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       62,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       78,
       5,
       22,
       4
      ],
      "text": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       122,
       5,
       20,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       142,
       5,
       18,
       4
      ],
      "text": "MSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       160,
       5,
       20,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "ZAHLART_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       62,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       78,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "BELEG_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "BELEG_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       122,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       142,
       0,
       18,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "MSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       160,
       0,
       20,
       4
      ],
      "pipeline": "Abschluss_Zahlarten_Rechnung_Storno",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Warengruppe",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Warengruppen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       16,
       4
      ],
      "text": "WARENGRUPPE",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       38,
       5,
       60,
       4
      ],
      "text": "WARENGRUPPE_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       98,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       114,
       5,
       30,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       144,
       5,
       30,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Warengruppe",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Warengruppe",
      "field": "WARENGRUPPE",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       38,
       0,
       60,
       4
      ],
      "pipeline": "Abschluss_Warengruppe",
      "field": "WARENGRUPPE_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       98,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Warengruppe",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       114,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Warengruppe",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       144,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Warengruppe",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Kassierer",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Kassierer",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       22,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       22,
       5,
       60,
       4
      ],
      "text": "MA_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       82,
       5,
       16,
       4
      ],
      "text": "ZAEHLER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       98,
       5,
       30,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       128,
       5,
       30,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       22,
       4
      ],
      "pipeline": "Abschluss_Kassierer",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       22,
       0,
       60,
       4
      ],
      "pipeline": "Abschluss_Kassierer",
      "field": "MA_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       82,
       0,
       16,
       4
      ],
      "pipeline": "Abschluss_Kassierer",
      "field": "ZAEHLER",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       98,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Kassierer",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       128,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Kassierer",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Manuelle_Buchung",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Manuelle Buchungen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       40,
       4
      ],
      "text": "DATUM_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       40,
       5,
       40,
       4
      ],
      "text": "DATUM_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       80,
       5,
       30,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Manuelle_Buchung",
      "field": "DATUM_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Manuelle_Buchung",
      "field": "DATUM_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       80,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Manuelle_Buchung",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Kassensturz",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Kassensturz",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       40,
       4
      ],
      "text": "DATUM_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       40,
       5,
       50,
       4
      ],
      "text": "MA_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       90,
       5,
       30,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       120,
       5,
       30,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       40,
       4
      ],
      "pipeline": "Abschluss_Kassensturz",
      "field": "DATUM_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       50,
       4
      ],
      "pipeline": "Abschluss_Kassensturz",
      "field": "MA_TEXT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       90,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Kassensturz",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       120,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Kassensturz",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Summen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Summen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       30,
       4
      ],
      "text": "NSUMME_1",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       30,
       5,
       30,
       4
      ],
      "text": "BSUMME_1",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       60,
       5,
       30,
       4
      ],
      "text": "NSUMME_2",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       90,
       5,
       30,
       4
      ],
      "text": "BSUMME_2",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       120,
       5,
       30,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       150,
       5,
       30,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Summen",
      "field": "NSUMME_1",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       30,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Summen",
      "field": "BSUMME_1",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       60,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Summen",
      "field": "NSUMME_2",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       90,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Summen",
      "field": "BSUMME_2",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       120,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Summen",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       150,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Summen",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Abschluss_Barsummen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Barsummen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       30,
       4
      ],
      "text": "NSUMME_1",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       30,
       5,
       30,
       4
      ],
      "text": "BSUMME_1",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       60,
       5,
       30,
       4
      ],
      "text": "NSUMME_2",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       90,
       5,
       30,
       4
      ],
      "text": "BSUMME_2",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       120,
       5,
       30,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       150,
       5,
       30,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Barsummen",
      "field": "NSUMME_1",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       30,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Barsummen",
      "field": "BSUMME_1",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       60,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Barsummen",
      "field": "NSUMME_2",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       90,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Barsummen",
      "field": "BSUMME_2",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       120,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Barsummen",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       150,
       0,
       30,
       4
      ],
      "pipeline": "Abschluss_Barsummen",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  }
 ]
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\VK_KAS_JOURNAL', 'Kassenjournal A4', '{
 "kivoReport": 1,
 "name": "Kassenjournal A4",
 "page": {
  "paper": "A4",
  "width": 210,
  "height": 297,
  "left": 15,
  "top": 12,
  "right": 15,
  "bottom": 12,
  "roll": false
 },
 "title": {
  "height": 16,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     180,
     6
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 14,
     "bold": true
    }
   },
   {
    "type": "label",
    "rect": [
     0,
     8,
     60,
     6
    ],
    "text": "Kassenjournal",
    "font": {
     "family": "DejaVu Sans",
     "size": 12,
     "bold": true
    }
   }
  ]
 },
 "pageFooter": {
  "height": 6,
  "elements": [
   {
    "type": "pagenumber",
    "rect": [
     0,
     1,
     180,
     4
    ],
    "text": "Seite %1 von %2",
    "align": "right"
   },
   {
    "type": "date",
    "rect": [
     0,
     1,
     40,
     4
    ],
    "text": "dd.mm.yyyy hh:nn"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "Tagesdetails",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Belege",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       20,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       20,
       5,
       20,
       4
      ],
      "text": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       40,
       5,
       34,
       4
      ],
      "text": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       74,
       5,
       26,
       4
      ],
      "text": "ZAHLART_KURZ",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "NSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       122,
       5,
       20,
       4
      ],
      "text": "MSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       142,
       5,
       22,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       164,
       5,
       16,
       4
      ],
      "text": "ERST_NAME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       20,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       20,
       0,
       20,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       34,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       74,
       0,
       26,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "ZAHLART_KURZ",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "NSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       122,
       0,
       20,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "MSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       142,
       0,
       22,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       164,
       0,
       16,
       4
      ],
      "pipeline": "Tagesdetails",
      "field": "ERST_NAME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Stornodetails",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Stornos",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       20,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       20,
       5,
       20,
       4
      ],
      "text": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       40,
       5,
       34,
       4
      ],
      "text": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       74,
       5,
       26,
       4
      ],
      "text": "ZAHLART_KURZ",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       22,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       20,
       4
      ],
      "pipeline": "Stornodetails",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       20,
       0,
       20,
       4
      ],
      "pipeline": "Stornodetails",
      "field": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       40,
       0,
       34,
       4
      ],
      "pipeline": "Stornodetails",
      "field": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       74,
       0,
       26,
       4
      ],
      "pipeline": "Stornodetails",
      "field": "ZAHLART_KURZ",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       22,
       4
      ],
      "pipeline": "Stornodetails",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Tagessummen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Tagessummen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       24,
       4
      ],
      "text": "KBDATUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       24,
       5,
       12,
       4
      ],
      "text": "KASSE",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       36,
       5,
       20,
       4
      ],
      "text": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       56,
       5,
       18,
       4
      ],
      "text": "VON_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       74,
       5,
       18,
       4
      ],
      "text": "BIS_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       92,
       5,
       12,
       4
      ],
      "text": "ANZAHL",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       104,
       5,
       22,
       4
      ],
      "text": "ZSUMME_BAR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       126,
       5,
       22,
       4
      ],
      "text": "ZSUMME_EC",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       148,
       5,
       22,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       24,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "KBDATUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       24,
       0,
       12,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "KASSE",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       36,
       0,
       20,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "QUELLE_STR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       56,
       0,
       18,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "VON_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       74,
       0,
       18,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "BIS_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       92,
       0,
       12,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "ANZAHL",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       104,
       0,
       22,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "ZSUMME_BAR",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       126,
       0,
       22,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "ZSUMME_EC",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       148,
       0,
       22,
       4
      ],
      "pipeline": "Tagessummen",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Kassezahlungssummen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Zahlarten der Kasse",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       30,
       4
      ],
      "text": "ZAHLART_KURZ",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       30,
       5,
       20,
       4
      ],
      "text": "VON_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       50,
       5,
       20,
       4
      ],
      "text": "BIS_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       70,
       5,
       12,
       4
      ],
      "text": "ANZAHL",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       82,
       5,
       24,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       30,
       4
      ],
      "pipeline": "Kassezahlungssummen",
      "field": "ZAHLART_KURZ",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       30,
       0,
       20,
       4
      ],
      "pipeline": "Kassezahlungssummen",
      "field": "VON_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       50,
       0,
       20,
       4
      ],
      "pipeline": "Kassezahlungssummen",
      "field": "BIS_BELEG",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       70,
       0,
       12,
       4
      ],
      "pipeline": "Kassezahlungssummen",
      "field": "ANZAHL",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       82,
       0,
       24,
       4
      ],
      "pipeline": "Kassezahlungssummen",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Warengruppensummen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Warengruppen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       16,
       4
      ],
      "text": "WARENGRUPPE",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       16,
       5,
       50,
       4
      ],
      "text": "NAME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       66,
       5,
       30,
       4
      ],
      "text": "ZAHLART",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       96,
       5,
       16,
       4
      ],
      "text": "ANZAHL_ARTIKEL",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       112,
       5,
       22,
       4
      ],
      "text": "UMSATZ_NETTO",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       134,
       5,
       20,
       4
      ],
      "text": "UMSATZ_MWST",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       154,
       5,
       22,
       4
      ],
      "text": "UMSATZ_BRUTTO",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       16,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "WARENGRUPPE",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       16,
       0,
       50,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "NAME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       66,
       0,
       30,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "ZAHLART",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       96,
       0,
       16,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "ANZAHL_ARTIKEL",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       112,
       0,
       22,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "UMSATZ_NETTO",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       134,
       0,
       20,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "UMSATZ_MWST",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       154,
       0,
       22,
       4
      ],
      "pipeline": "Warengruppensummen",
      "field": "UMSATZ_BRUTTO",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Mitarbeitersummen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Mitarbeiter",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       20,
       4
      ],
      "text": "MA_NUMMER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       20,
       5,
       60,
       4
      ],
      "text": "ANZEIGE_NAME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       80,
       5,
       20,
       4
      ],
      "text": "ANZAHL_ARTIKEL",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       100,
       5,
       30,
       4
      ],
      "text": "UMSATZ_NETTO",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       20,
       4
      ],
      "pipeline": "Mitarbeitersummen",
      "field": "MA_NUMMER",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       20,
       0,
       60,
       4
      ],
      "pipeline": "Mitarbeitersummen",
      "field": "ANZEIGE_NAME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       80,
       0,
       20,
       4
      ],
      "pipeline": "Mitarbeitersummen",
      "field": "ANZAHL_ARTIKEL",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       100,
       0,
       30,
       4
      ],
      "pipeline": "Mitarbeitersummen",
      "field": "UMSATZ_NETTO",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Kassensummen",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Kassensummen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       14,
       4
      ],
      "text": "KASSE",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       14,
       5,
       20,
       4
      ],
      "text": "RN_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       34,
       5,
       20,
       4
      ],
      "text": "RN_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       54,
       5,
       14,
       4
      ],
      "text": "ANZAHL",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       68,
       5,
       24,
       4
      ],
      "text": "ZSUMME_BAR",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       92,
       5,
       24,
       4
      ],
      "text": "ZSUMME_EC",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     },
     {
      "type": "label",
      "rect": [
       116,
       5,
       24,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       14,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "KASSE",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       14,
       0,
       20,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "RN_VON",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       34,
       0,
       20,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "RN_BIS",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       54,
       0,
       14,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "ANZAHL",
      "format": "0",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       68,
       0,
       24,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "ZSUMME_BAR",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       92,
       0,
       24,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "ZSUMME_EC",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       116,
       0,
       24,
       4
      ],
      "pipeline": "Kassensummen",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Training",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Trainingsbuchungen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       24,
       4
      ],
      "text": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       24,
       5,
       40,
       4
      ],
      "text": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       64,
       5,
       24,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       24,
       4
      ],
      "pipeline": "Training",
      "field": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       24,
       0,
       40,
       4
      ],
      "pipeline": "Training",
      "field": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       64,
       0,
       24,
       4
      ],
      "pipeline": "Training",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  },
  {
   "pipeline": "Weiterleitung",
   "header": {
    "height": 10,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       120,
       5
      ],
      "text": "Weiterleitungen",
      "font": {
       "family": "DejaVu Sans",
       "size": 10,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       5,
       24,
       4
      ],
      "text": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       24,
       5,
       40,
       4
      ],
      "text": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      }
     },
     {
      "type": "label",
      "rect": [
       64,
       5,
       24,
       4
      ],
      "text": "BSUMME",
      "font": {
       "family": "DejaVu Sans",
       "size": 7,
       "bold": true
      },
      "align": "right"
     }
    ]
   },
   "detail": {
    "height": 4,
    "elements": [
     {
      "type": "field",
      "rect": [
       0,
       0,
       24,
       4
      ],
      "pipeline": "Weiterleitung",
      "field": "VRENUM",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       24,
       0,
       40,
       4
      ],
      "pipeline": "Weiterleitung",
      "field": "RDATUM_ZEIT",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       64,
       0,
       24,
       4
      ],
      "pipeline": "Weiterleitung",
      "field": "BSUMME",
      "format": "#,##0.00",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      },
      "align": "right"
     }
    ]
   },
   "footer": {
    "height": 3,
    "elements": [
     {
      "type": "line",
      "rect": [
       0,
       1,
       180,
       0
      ],
      "lineWidth": 0.2
     }
    ]
   }
  }
 ],
 "summary": {
  "height": 8,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     2,
     120,
     4
    ],
    "pipeline": "Tagesdetails",
    "field": "ZEITRAUM"
   }
  ]
 }
}
', 8);
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_BLOB, VAL_TYP) VALUES ('MAIN\\REPORT\\ZAHLBELEG', 'Zahlbeleg 80 mm', '{
 "kivoReport": 1,
 "name": "Zahlbeleg 80 mm",
 "page": {
  "paper": "Roll80",
  "width": 80,
  "height": 297,
  "left": 4,
  "top": 4,
  "right": 4,
  "bottom": 4,
  "roll": true
 },
 "title": {
  "height": 20,
  "elements": [
   {
    "type": "field",
    "rect": [
     0,
     0,
     72,
     5
    ],
    "pipeline": "Firmendaten",
    "field": "NAME1",
    "font": {
     "family": "DejaVu Sans",
     "size": 11,
     "bold": true
    },
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     6,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "STRASSE",
    "align": "center"
   },
   {
    "type": "memo",
    "rect": [
     0,
     10,
     72,
     4
    ],
    "text": "",
    "pipeline": "Firmendaten",
    "field": "ORT",
    "align": "center"
   },
   {
    "type": "field",
    "rect": [
     0,
     14,
     72,
     4
    ],
    "pipeline": "Firmendaten",
    "field": "UST_ID",
    "align": "center"
   }
  ]
 },
 "sections": [
  {
   "pipeline": "Zahlbelegkopf",
   "detail": {
    "height": 30,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       30,
       4
      ],
      "text": "Zahlbeleg",
      "font": {
       "family": "DejaVu Sans",
       "size": 9,
       "bold": true
      }
     },
     {
      "type": "field",
      "rect": [
       30,
       0,
       42,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "ZAHLBELEGNUMMER",
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       5,
       30,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "BELEGART"
     },
     {
      "type": "field",
      "rect": [
       30,
       5,
       42,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "BELEGNUMMER",
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       10,
       72,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "KUN_NAME1"
     },
     {
      "type": "label",
      "rect": [
       0,
       15,
       30,
       4
      ],
      "text": "Belegbetrag"
     },
     {
      "type": "field",
      "rect": [
       40,
       15,
       32,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "BELEGBETRAG",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       20,
       30,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "ZAHLART"
     },
     {
      "type": "field",
      "rect": [
       40,
       20,
       32,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "ZAHLBETRAG",
      "format": "#,##0.00",
      "align": "right"
     },
     {
      "type": "field",
      "rect": [
       0,
       25,
       72,
       4
      ],
      "pipeline": "Zahlbelegkopf",
      "field": "ZAHLBELEGDATUM",
      "format": "dd.mm.yyyy hh:nn"
     }
    ]
   }
  },
  {
   "pipeline": "TSEDaten",
   "detail": {
    "height": 64,
    "elements": [
     {
      "type": "label",
      "rect": [
       0,
       0,
       26,
       4
      ],
      "text": "TSE-Transaktion",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       0,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Transaktionsnummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       4,
       26,
       4
      ],
      "text": "Signaturzähler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       4,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Signaturzaehler",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       8,
       26,
       4
      ],
      "text": "Start",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       8,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Startzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       12,
       26,
       4
      ],
      "text": "Ende",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       12,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Bon-Endzeit",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "label",
      "rect": [
       0,
       16,
       26,
       4
      ],
      "text": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 7
      }
     },
     {
      "type": "field",
      "rect": [
       26,
       16,
       46,
       4
      ],
      "pipeline": "TSEDaten",
      "field": "Seriennummer",
      "font": {
       "family": "DejaVu Sans",
       "size": 6
      },
      "stretch": true
     },
     {
      "type": "qrcode",
      "rect": [
       16.0,
       22,
       40,
       40
      ],
      "pipeline": "TSEDaten",
      "field": "QRCode"
     }
    ]
   }
  }
 ]
}
', 8);
