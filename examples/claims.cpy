      * Health insurance claim, one record per claim, IBM1141,
      * variable-length records in blocks.
       01  CLAIM-RECORD.
           05  CLM-NUMBER             PIC X(6).
           05  CLM-INSURED            PIC X(16).
           05  CLM-DATE               PIC 9(8).
           05  CLM-PROVIDER-KIND      PIC X.
               88  CLM-BY-NAME        VALUE 'N'.
               88  CLM-BY-IK          VALUE 'I'.
           05  CLM-PROVIDER           PIC X(9).
           05  CLM-PROVIDER-IK REDEFINES CLM-PROVIDER
                                      PIC 9(9).
           05  CLM-LINE-COUNT         PIC 9.
           05  CLM-LINE OCCURS 3 TIMES.
               10  CLM-SERVICE        PIC X(4).
               10  CLM-AMOUNT         PIC S9(7)V99 COMP-3.
           05  CLM-TOTAL              PIC S9(7)V99 COMP-3.
           05  CLM-TEXT               PIC X(20).
